// SPDX-License-Identifier: GPL-3.0-or-later
// The output control's states by table, on a clock the test sets in microseconds: how long the
// sound server may take, when it is looked for again, and when the engine is asked to start
// again. The outputs are scripted here: they answer, hang, refuse or break when the test says.

#include "audiooutput.h"
#include "outputcontrol.h"
#include "toc.h"

#include <QLoggingCategory>
#include <QTest>

#include <memory>

namespace {
using State = OutputControl::State;

// What the next server output does, and the last one made.
struct Script
{
    bool refuses = false; ///< start() fails at once
    bool hangs = false; ///< start() succeeds, not ready until answer()
    int made = 0;
    class ScriptedOutput *last = nullptr;
};

class ScriptedOutput : public AudioOutput
{
public:
    explicit ScriptedOutput(Script *script)
        : m_script(script)
    {
        ++m_script->made;
        m_script->last = this;
    }
    ~ScriptedOutput() override
    {
        if (m_script->last == this)
            m_script->last = nullptr;
    }
    ScriptedOutput(const ScriptedOutput &) = delete;
    ScriptedOutput &operator=(const ScriptedOutput &) = delete;

    bool start() override
    {
        if (m_script->refuses)
            return false;
        m_ready = m_ready || !m_script->hangs;
        return true;
    }
    bool ready() const override { return m_ready && !m_failed; }
    qint64 write(const char *, qint64 size) override { return ready() ? size : 0; }
    qint64 queuedBytes() const override { return 0; }
    void suspend() override { }
    bool resume() override { return true; }
    void stop() override { }
    bool failed() const override { return m_failed; }
    QString errorString() const override
    {
        return m_failed ? QStringLiteral("broke") : QStringLiteral("refused");
    }

    void answer() { m_ready = true; }
    void breakDown() { m_failed = true; }

private:
    Script *m_script;
    bool m_ready = false;
    bool m_failed = false;
};

const QHash<QString, State> States {{QStringLiteral("Connecting"), State::Connecting},
    {QStringLiteral("Server"), State::Server}, {QStringLiteral("Silent"), State::Silent},
    {QStringLiteral("ServerBack"), State::ServerBack}};
} // namespace

class TestOutputControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Each fall to silence is logged; the table goes through many.
        QLoggingCategory::setFilterRules(QStringLiteral("spindeck.output.warning=false"));
    }

    void states_data()
    {
        // Steps: "refuses", "hangs" or "answers" set how the next server output starts (answers
        // also readies the one connecting); "breaks" breaks the server's stream; "start" and
        // "write" are the engine's; "+N" moves the clock N microseconds; a state's name asks
        // needsRestart() and expects that state, with "!" the answer true; "made=N" counts the
        // server outputs made.
        QTest::addColumn<QString>("steps");
        QTest::newRow("a server ready at once plays") << "start Server write Server made=1";
        QTest::newRow("a server that answers within its patience plays")
            << "hangs start Connecting +499999 answers Server made=1";
        QTest::newRow("patience runs out at 500 ms, not before")
            << "hangs start +499999 Connecting +1 Silent made=1";
        QTest::newRow("a seek while connecting spends no new patience")
            << "hangs start +300000 start Connecting +200000 Silent";
        QTest::newRow("refused at once: silent at once") << "refuses start Silent made=1";
        QTest::newRow("looked for again a second after it was missing, not before")
            << "refuses start +999999 Silent made=1 +1 Silent made=2 answers"
               " +999999 Silent +1 ServerBack! made=3";
        QTest::newRow("refused again: the next look is a second later")
            << "refuses start +1000000 Silent +999999 Silent answers +1 ServerBack!";
        QTest::newRow("a late answer brings the server back, asking for a restart until started")
            << "hangs start +500000 Silent answers ServerBack! ServerBack! start Server made=1";
        QTest::newRow("a seek while silent waits for no server")
            << "refuses start +500000 answers start Silent made=1";
        QTest::newRow("a seek when a look is due looks at once")
            << "refuses start +1000000 answers start Server made=2";
        QTest::newRow("a seek while the server still connects keeps the silence")
            << "hangs start +500000 Silent +2000000 start Silent made=1";
        QTest::newRow("a stream broken before any sound: silent, no restart")
            << "start breaks Silent made=1";
        QTest::newRow("a stream broken with sound written: a restart on a new stream")
            << "start write breaks Server! start Server made=2";
        QTest::newRow("a stream broken while connecting: silent") << "hangs start breaks Silent";
        QTest::newRow("a connection behind the silence that breaks: looked for a second later")
            << "hangs start +500000 Silent breaks +1000000 Silent made=1 answers +1000000"
               " ServerBack! made=2";
    }

    void states()
    {
        QFETCH(QString, steps);
        Script script;
        qint64 nowUs = 0;
        OutputControl control([&script] { return std::make_unique<ScriptedOutput>(&script); },
            [] {}, [](const QString &) {}, [&nowUs] { return nowUs * 1000; });
        const QByteArray sound(BytesPerFrame, '\0'); // a CD frame
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            const QString name = step.chopped(step.endsWith(u'!') ? 1 : 0);
            if (step.startsWith(u'+')) {
                nowUs += step.mid(1).toLongLong();
            } else if (step == QLatin1String("refuses")) {
                script.refuses = true;
            } else if (step == QLatin1String("hangs")) {
                script.hangs = true;
            } else if (step == QLatin1String("answers")) {
                script = {false, false, script.made, script.last};
                if (script.last)
                    script.last->answer();
            } else if (step == QLatin1String("breaks")) {
                QVERIFY(script.last);
                script.last->breakDown();
            } else if (step == QLatin1String("start")) {
                control.start();
            } else if (step == QLatin1String("write")) {
                QCOMPARE(control.write(sound.constData(), sound.size()), sound.size());
            } else if (step.startsWith(QLatin1String("made="))) {
                QCOMPARE(script.made, step.mid(5).toInt());
            } else if (States.contains(name)) {
                const bool restart = control.needsRestart();
                QVERIFY2(control.state() == States.value(name), qPrintable(step));
                QVERIFY2(restart == step.endsWith(u'!'), qPrintable(step));
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestOutputControl)
#include "tst_outputcontrol.moc"
