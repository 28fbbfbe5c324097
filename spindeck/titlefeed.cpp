// SPDX-License-Identifier: GPL-3.0-or-later
#include "titlefeed.h"

#include "lookupnews.h"
#include "musicbrainzdiscid.h"
#include "showntext.h"
#include "titlesentry.h"
#include "tmediaplayer.h"
#include "tocarguments.h"

#include <QLoggingCategory>

#include <algorithm>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcTitles, "spindeck.titles", QtWarningMsg)

// The server's one-request-a-second rule holds across runs of the program: the next one starts
// no sooner than this after the last one ended, so its first request never follows the last
// request of the one before too closely.
constexpr int RunIntervalMs = 1000;
// Longer than the program's own retries and deadlines take: past it, the program is stuck.
constexpr int RunDeadlineMs = 3 * 60 * 1000;
// The program's exit status when its settings turn the lookup off.
constexpr int TurnedOffStatus = 3;
// A killed program is gone within milliseconds; this only bounds the wait if it is not.
constexpr int KillWaitMs = 1000;
// Bytes of one line of the program's error channel kept: room for a shown line in UTF-8.
constexpr qsizetype MaxErrorLineBytes = MaxShownLength * 4;
} // namespace

TitleFeed::TitleFeed(TMediaPlayer *device, const QString &program, const LookupSettings &settings,
    const AlsoWanted &alsoWanted, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_program(program)
    , m_settings(settings)
    , m_alsoWanted(alsoWanted)
{
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &TitleFeed::startLookup);
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, [this] {
        qCWarning(lcTitles) << "the lookup program ran too long; stopped";
        stopLookup();
    });
    connect(m_device, &TMediaPlayer::changed, this, &TitleFeed::deviceChanged);
    deviceChanged();
}

TitleFeed::~TitleFeed()
{
    stopLookup();
    // The player is ending: the killed programs (this one, and any stopped just before whose
    // end has not come yet) are reaped here, at once, not left to their QProcess, which would
    // warn on the way out that it was destroyed still running.
    for (QProcess *process : findChildren<QProcess *>()) {
        if (process->state() != QProcess::NotRunning)
            process->waitForFinished(KillWaitMs);
    }
}

void TitleFeed::deviceChanged()
{
    const Toc disc = m_device->toc();
    // The disc's own titles win, even when they come after its table of contents. Titles the
    // device has that the feed did not give it are the disc's own.
    const DiscTitles shown = m_device->titles();
    if (!m_discId.isEmpty() && m_titlesWanted && !m_titlesKept && !shown.isEmpty()
        && !m_given.contains(shown)) {
        m_titlesWanted = false;
        if (!m_alsoWantedNow) {
            m_discId.clear();
            m_startTimer.stop();
            stopLookup();
        }
    }
    if (disc == m_disc)
        return;
    m_disc = disc;
    m_discId.clear();
    m_titlesKept = false;
    m_titlesWanted = false;
    m_alsoWantedNow = false;
    m_given.clear();
    m_startTimer.stop();
    stopLookup();
    if (disc.isEmpty())
        return;
    const QString discId = musicBrainzDiscId(disc);
    if (discId.isEmpty())
        return;
    if (m_device->titles().isEmpty()) {
        const std::optional<DiscTitles> cached = m_cache.read(discId);
        if (cached && !cached->isEmpty())
            give(*cached);
        m_titlesKept = cached.has_value();
        m_titlesWanted = !cached || coverWanted(*cached);
    }
    m_alsoWantedNow = m_alsoWanted && m_alsoWanted(disc);
    if (!m_titlesWanted && !m_alsoWantedNow)
        return;
    if (!m_settings.enabled || m_programMissing || m_asked.contains(discId))
        return;
    m_discId = discId;
    const qint64 wait = m_sinceLastRun.isValid()
        ? std::max<qint64>(0, RunIntervalMs - m_sinceLastRun.elapsed())
        : 0;
    m_startTimer.start(int(wait));
}

void TitleFeed::startLookup()
{
    if (m_discId.isEmpty() || m_process)
        return;
    m_asked.insert(m_discId);
    m_output.clear();
    m_outputSize = 0;
    m_outputRefused = false;
    m_saidTitles = false;
    m_found.reset();
    m_errorLine.clear();
    m_errorLineCut = false;
    m_errorLines = 0;
    m_process = new QProcess(this);
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A player killed outright (SIGKILL) cannot end the program, which init would keep running
    // to its deadlines: the kernel ends it instead, when the thread that started it (this one,
    // the UI thread, which lasts as long as the player) goes. Run in the child between fork and
    // exec, so only async-signal-safe calls; the player may have gone before prctl took, in
    // which case the child has a new parent already and ends here.
    m_process->setChildProcessModifier([player = ::getpid()] {
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != player)
            ::_exit(127);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &TitleFeed::readOutput);
    // The program's own log lines (one per failure) join the player's.
    connect(m_process, &QProcess::readyReadStandardError, this, &TitleFeed::readErrors);
    connect(m_process, &QProcess::finished, this, &TitleFeed::programEnded);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_programMissing = true;
        qCWarning(lcTitles) << "cannot start the lookup program" << m_program << ":"
                            << m_process->errorString();
        stopLookup();
    });
    // No shell: the arguments are numbers and a fixed word, passed as they are.
    m_process->start(m_program,
        lookupArguments(
            {m_disc, m_titlesWanted ? LookupWanted::Everything : LookupWanted::AccurateRipOnly}));
    if (m_process)
        m_watchdog.start(RunDeadlineMs);
}

void TitleFeed::stopLookup()
{
    m_watchdog.stop();
    if (!m_process)
        return;
    QProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Reaped when it has gone; nothing of it is read any more.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    } else {
        process->deleteLater();
    }
    m_sinceLastRun.start();
}

void TitleFeed::readOutput()
{
    const QByteArray read = m_process->readAllStandardOutput();
    m_outputSize += read.size();
    if (m_outputSize > MaxLookupOutput) {
        qCWarning(lcTitles) << "the lookup program said more than" << MaxLookupOutput
                            << "bytes; stopped";
        m_output.clear();
        stopLookup();
        return;
    }
    m_output += read;
    for (qsizetype end = m_output.indexOf('\n'); end >= 0; end = m_output.indexOf('\n')) {
        const QByteArray line = m_output.left(end);
        m_output.remove(0, end + 1);
        takeLine(line);
    }
}

void TitleFeed::readErrors()
{
    // Read to the end whatever is kept, so that the program never blocks on a full pipe.
    const QByteArray read = m_process->readAllStandardError();
    for (const char c : read) {
        if (c == '\n') {
            if (!m_errorLineCut)
                logErrorLine();
            m_errorLineCut = false;
        } else if (!m_errorLineCut) {
            m_errorLine += c;
            if (m_errorLine.size() >= MaxErrorLineBytes) {
                logErrorLine();
                m_errorLineCut = true;
            }
        }
    }
}

void TitleFeed::logErrorLine()
{
    // Another program's words, for a terminal: no escape sequence, no bell, no carriage return.
    const QString text = shownText(QString::fromUtf8(std::exchange(m_errorLine, QByteArray())));
    if (text.trimmed().isEmpty())
        return;
    if (++m_errorLines <= MaxLookupErrorLines)
        qCWarning(lcTitles).noquote() << text;
    else if (m_errorLines == MaxLookupErrorLines + 1)
        qCWarning(lcTitles) << "the lookup program said more on its error channel; not shown";
}

void TitleFeed::programEnded(int exitCode, QProcess::ExitStatus exitStatus)
{
    readOutput();
    if (m_process) {
        readErrors();
        if (!m_errorLine.isEmpty())
            logErrorLine(); // a last line without its line break
    }
    if (!m_process)
        return; // it said too much
    if (!m_output.isEmpty())
        takeLine(std::exchange(m_output, QByteArray())); // a last line without its line break
    const QString discId = std::exchange(m_discId, QString());
    stopLookup();
    // Without titles wanted, the program printed none (or the disc's own came meanwhile). A
    // failed title lookup was logged by the program itself.
    if (exitStatus == QProcess::NormalExit && exitCode == 0 && m_titlesWanted && !m_saidTitles
        && !m_outputRefused)
        qCWarning(lcTitles) << "the lookup program said no entry for disc" << discId;
    else if (exitStatus != QProcess::NormalExit || exitCode > TurnedOffStatus)
        qCWarning(lcTitles) << "the lookup program ended with" << exitCode;
    // What else it fetched is kept, whatever its end.
    emit cachesChanged(m_disc);
}

void TitleFeed::takeLine(const QByteArray &line)
{
    if (m_outputRefused || line.trimmed().isEmpty())
        return;
    if (const std::optional<LookupKept> kept = keptFromLine(line.trimmed())) {
        if (*kept == LookupKept::AccurateRip)
            emit cachesChanged(m_disc);
        else if (m_titlesWanted && m_found)
            give(*m_found);
        return;
    }
    const std::optional<DiscTitles> titles = titlesFromEntry(line.trimmed(), m_discId);
    if (!titles || m_saidTitles) {
        // Not the program's words: nothing more of this run is taken.
        qCWarning(lcTitles) << "the lookup program's output is no entry for disc" << m_discId;
        m_outputRefused = true;
        return;
    }
    m_saidTitles = true;
    if (m_titlesWanted && !titles->isEmpty()) {
        m_found = *titles;
        give(*titles);
    }
}

void TitleFeed::give(const DiscTitles &titles)
{
    DiscTitles given = titles;
    given.coverFile = m_covers.cover(titles.release);
    if (!m_given.contains(given))
        m_given.append(given);
    m_device->addTitles(m_disc, given);
}

bool TitleFeed::coverWanted(const DiscTitles &titles) const
{
    return m_settings.enabled && m_settings.coverArt.isValid() && m_covers.wanted(titles.release);
}
