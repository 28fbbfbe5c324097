// SPDX-License-Identifier: GPL-3.0-or-later
#include "discrules.h"
#include "tmsf.h"

#include <QTest>

namespace {
// Checks the position arithmetic done on a disc's table of contents: packing a track and time into
// one number, turning a frame into track time, and finding where next, previous and play lead.
// Rows name a disc layout, discNamed() builds it, and the test function compares the rule's answer
// with the row's. Positions are absolute disc frames, written as seconds times S. Nothing is
// shared between tests, so their order does not matter.
constexpr int S = FramesPerSecond;

// Four audio tracks of 60 s with 2 s pregaps from track 2 on, as pressed discs often have.
Toc audioDisc()
{
    // Each track is its number, start frame and whether it is audio; the last value is the
    // lead-out. A pregap lies before its track's start, so track 1 covers 62 s and track 4 only 60
    // s.
    return {{{1, 0, true}, {2, 62 * S, true}, {3, 124 * S, true}, {4, 186 * S, true}}, 246 * S};
}

// An enhanced disc: two audio tracks, then a data track.
Toc enhancedDisc()
{
    // The data track starts right where the audio ends, so frame 60 * S is both at once. Several
    // rows below depend on that.
    return {{{1, 0, true}, {2, 30 * S, true}, {3, 60 * S, false}}, 90 * S};
}

// A mixed-mode disc: a data track first.
Toc mixedDisc()
{
    return {{{1, 0, false}, {2, 30 * S, true}, {3, 60 * S, true}}, 90 * S};
}

// A pressed enhanced CD: its data track in a second session, a session gap after the audio.
Toc multiSessionDisc()
{
    // The gap moves both the data track's start and the lead-out, so the track stays 30 s long and
    // 60 * S falls in the gap, not in the data.
    TocTrack data {3, 60 * S + SessionGapFrames, false};
    data.session = 2;
    return {{{1, 0, true}, {2, 30 * S, true}, data}, 90 * S + SessionGapFrames};
}

// Any name not matched here, "audio" among them, gives the audio disc, so a misspelt name in a row
// tests that layout without a warning.
Toc discNamed(const QByteArray &name)
{
    if (name == "multisession")
        return multiSessionDisc();
    if (name == "enhanced")
        return enhancedDisc();
    if (name == "mixed")
        return mixedDisc();
    return audioDisc();
}
} // namespace

class TestDiscRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tmsfPacking()
    {
        const std::uint32_t value = makeTmsf(3, 4, 5, 74);
        // The track sits in the lowest byte, then minutes, seconds and frames. The unsigned 74u
        // makes the whole expression unsigned.
        QCOMPARE(value, std::uint32_t(3 | 4 << 8 | 5 << 16 | 74u << 24));
        QCOMPARE(tmsfTrack(value), 3);
        QCOMPARE(tmsfMinutes(value), 4);
        QCOMPARE(tmsfSeconds(value), 5);
        QCOMPARE(tmsfFrames(value), 74);
        // 255 in the top byte sets the highest bit; it must come back as 255, not as a negative
        // number.
        QCOMPARE(tmsfFrames(makeTmsf(99, 255, 255, 255)), 255);
    }

    void tmsfAtPosition_data()
    {
        QTest::addColumn<int>("frame");
        QTest::addColumn<std::uint32_t>("tmsf");
        QTest::newRow("disc start") << 0 << makeTmsf(1, 0, 0, 0);
        QTest::newRow("one frame into track 1") << 1 << makeTmsf(1, 0, 0, 1);
        QTest::newRow("pregap of track 2 counts to track 1") << 61 * S << makeTmsf(1, 1, 1, 0);
        QTest::newRow("track 2 start") << 62 * S << makeTmsf(2, 0, 0, 0);
        // Less the start of track 3 at 124 * S, 61 s and 7 frames remain: 1:01:07.
        QTest::newRow("minutes and seconds within track 3")
            << 124 * S + 61 * S + 7 << makeTmsf(3, 1, 1, 7);
        QTest::newRow("lead-out is the end of the last track") << 246 * S << makeTmsf(4, 1, 0, 0);
        QTest::newRow("beyond the lead-out stays at the end") << 300 * S << makeTmsf(4, 1, 0, 0);
    }
    void tmsfAtPosition()
    {
        QFETCH(int, frame);
        QFETCH(std::uint32_t, tmsf);
        QCOMPARE(tmsfAt(audioDisc(), frame), tmsf);
    }

    void whereTheAudioRanOut_data()
    {
        QTest::addColumn<QByteArray>("disc");
        QTest::addColumn<int>("frame");
        QTest::addColumn<std::uint32_t>("tmsf");
        QTest::addColumn<std::uint32_t>("heard");
        QTest::newRow("the lead-out: the last track at full length")
            << QByteArray("audio") << 246 * S << makeTmsf(4, 1, 0, 0) << makeTmsf(4, 1, 0, 0);
        // At 60 * S the position is the start of track 3, but what was heard is track 2 to its
        // end: 60 - 30 = 30 s.
        QTest::newRow("a trailing data track: the last audio track at full length")
            << QByteArray("enhanced") << 60 * S << makeTmsf(3, 0, 0, 0) << makeTmsf(2, 0, 30, 0);
        // Here 60 * S is still before the data track's start, so both answers name track 2.
        QTest::newRow("a trailing data track in a later session, the same") << QByteArray(
            "multisession") << 60 * S << makeTmsf(2, 0, 30, 0) << makeTmsf(2, 0, 30, 0);
        // One frame past the boundary the heard position no longer falls back to the audio track.
        QTest::newRow("within the data track, the data track")
            << QByteArray("enhanced") << 60 * S + 1 << makeTmsf(3, 0, 0, 1) << makeTmsf(3, 0, 0, 1);
        QTest::newRow("a track change between audio tracks, the next track")
            << QByteArray("audio") << 62 * S << makeTmsf(2, 0, 0, 0) << makeTmsf(2, 0, 0, 0);
        // No audio comes before frame 0, so there is no earlier track to fall back to.
        QTest::newRow("a leading data track's start, itself")
            << QByteArray("mixed") << 0 << makeTmsf(1, 0, 0, 0) << makeTmsf(1, 0, 0, 0);
        QTest::newRow("audio after a data track, itself")
            << QByteArray("mixed") << 30 * S << makeTmsf(2, 0, 0, 0) << makeTmsf(2, 0, 0, 0);
    }
    void whereTheAudioRanOut()
    {
        QFETCH(QByteArray, disc);
        QFETCH(int, frame);
        QFETCH(std::uint32_t, tmsf);
        QFETCH(std::uint32_t, heard);
        const Toc toc = discNamed(disc);
        // Moved to, a data track's start is the data track; heard, it is where the audio ended.
        QCOMPARE(tmsfAt(toc, frame), tmsf);
        QCOMPARE(heardTmsfAt(toc, frame), heard);
        // heardTrackIndexAt() gives an index into toc.tracks, not a track number; the track found
        // there must agree with the packed value.
        QCOMPARE(toc.tracks.at(heardTrackIndexAt(toc, frame)).number, tmsfTrack(heard));
    }

    void nextTrack_data()
    {
        QTest::addColumn<QByteArray>("disc");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("target");
        const QByteArray audio("audio");
        QTest::newRow("from disc start") << audio << 0 << 62 * S;
        // 61 * S still counts to track 1, so the next track is track 2 at 62 * S.
        QTest::newRow("from a pregap goes past the track it leads into")
            << audio << 61 * S << 62 * S;
        QTest::newRow("from track 3") << audio << 150 * S << 186 * S;
        // With no track to follow, the target is the start of the last track, not the lead-out.
        QTest::newRow("last track stays on the last track") << audio << 200 * S << 186 * S;
        QTest::newRow("at the end") << audio << 246 * S << 186 * S;
        // Data tracks are passed over: the last audio track is the end of the disc.
        QTest::newRow("enhanced: the last audio track stays, not the data track")
            << QByteArray("enhanced") << 40 * S << 30 * S;
        QTest::newRow("enhanced: where the audio ran out, the last audio track")
            << QByteArray("enhanced") << 60 * S << 30 * S;
        QTest::newRow("enhanced: within the data track, the last audio track")
            << QByteArray("enhanced") << 70 * S << 30 * S;
        QTest::newRow("a data track in a later session, the same")
            << QByteArray("multisession") << 40 * S << 30 * S;
        QTest::newRow("mixed: from the leading data track to the first audio track")
            << QByteArray("mixed") << 0 << 30 * S;
        QTest::newRow("mixed: the last track stays") << QByteArray("mixed") << 70 * S << 60 * S;
    }
    void nextTrack()
    {
        QFETCH(QByteArray, disc);
        QFETCH(int, frame);
        QFETCH(int, target);
        QCOMPARE(nextTarget(discNamed(disc), frame), target);
    }

    void previousTrack_data()
    {
        QTest::addColumn<QByteArray>("disc");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("target");
        const QByteArray audio("audio");
        QTest::newRow("first second of track 3 goes to track 2") << audio << 124 * S + 10 << 62 * S;
        // The two sides of the limit: S - 1 frames into the track still goes to the track before,
        // S frames in goes to the track's own start.
        QTest::newRow("last frame of the first second") << audio << 124 * S + S - 1 << 62 * S;
        QTest::newRow("one second into track 3 goes to its start")
            << audio << 124 * S + S << 124 * S;
        QTest::newRow("later in track 3") << audio << 150 * S << 124 * S;
        QTest::newRow("first second of track 1 stays") << audio << 10 << 0;
        QTest::newRow("later in track 1") << audio << 20 * S << 0;
        // Data tracks are passed over: the first audio track is the start of the disc.
        QTest::newRow("mixed: first second of the first audio track stays")
            << QByteArray("mixed") << 30 * S + 10 << 30 * S;
        QTest::newRow("mixed: first second of track 3 goes to track 2")
            << QByteArray("mixed") << 60 * S + 10 << 30 * S;
        // No audio track lies before this position, so previous moves forward, from 10 * S to 30 *
        // S.
        QTest::newRow("mixed: within the leading data track, the first audio track")
            << QByteArray("mixed") << 10 * S << 30 * S;
        QTest::newRow("enhanced: within the data track, the last audio track")
            << QByteArray("enhanced") << 70 * S << 30 * S;
        QTest::newRow("enhanced: where the audio ran out, the last audio track")
            << QByteArray("enhanced") << 60 * S << 30 * S;
    }
    void previousTrack()
    {
        QFETCH(QByteArray, disc);
        QFETCH(int, frame);
        QFETCH(int, target);
        QCOMPARE(previousTarget(discNamed(disc), frame), target);
    }

    void playStartAndAudioEnd_data()
    {
        QTest::addColumn<QByteArray>("disc");
        QTest::addColumn<int>("frame");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("plays from where it stands")
            << QByteArray("audio") << 70 * S << 70 * S << 246 * S;
        // The lead-out has nothing left to play, so the start wraps to frame 0.
        QTest::newRow("at the end it starts over")
            << QByteArray("audio") << 246 * S << 0 << 246 * S;
        QTest::newRow("audio stops before a trailing data track")
            << QByteArray("enhanced") << 10 * S << 10 * S << 60 * S;
        // -1 means there is no audio from here on; the end is then the lead-out.
        QTest::newRow("no audio after a trailing data track")
            << QByteArray("enhanced") << 70 * S << -1 << 90 * S;
        QTest::newRow("audio of a multi-session disc ends before the session gap")
            << QByteArray("multisession") << 10 * S << 10 * S << 60 * S;
        // With no audio ahead, the end is the end of the first session's audio, 60 * S, not the
        // lead-out.
        QTest::newRow("no audio in the session gap")
            << QByteArray("multisession") << 60 * S << -1 << 60 * S;
        // The start skips to track 2, and the end is taken from there: both audio tracks run
        // through to the lead-out.
        QTest::newRow("a leading data track is skipped")
            << QByteArray("mixed") << 0 << 30 * S << 90 * S;
    }
    void playStartAndAudioEnd()
    {
        QFETCH(QByteArray, disc);
        QFETCH(int, frame);
        QFETCH(int, start);
        QFETCH(int, end);
        const Toc toc = discNamed(disc);
        QCOMPARE(playStart(toc, frame), start);
        // audioEnd() gets the row's original frame, not the start found above, so it has to pass
        // over a leading data track by itself.
        QCOMPARE(audioEnd(toc, frame), end);
    }
};

QTEST_APPLESS_MAIN(TestDiscRules)
#include "tst_discrules.moc"
