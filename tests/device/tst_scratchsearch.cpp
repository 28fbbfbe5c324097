// SPDX-License-Identifier: GPL-3.0-or-later
// Where a scratch's bad frames lie, found by reading less and less of a stretch whose read
// failed: by table, against a drive simulated by a set of bad frames.

#include "scratchsearch.h"

#include <QTest>

class TestScratchSearch : public QObject
{
    Q_OBJECT

private slots:
    void findsTheBadRun_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("badFirst"); ///< the drive's bad frames: [badFirst, badEnd)
        QTest::addColumn<int>("badEnd");
        QTest::addColumn<int>("giveUpAfter"); ///< probes before the start is given up; -1 never
        QTest::addColumn<int>("foundFirst");
        QTest::addColumn<int>("foundEnd");

        QTest::newRow("at the start of two reads") << 300 << 350 << 300 << 330 << -1 << 300 << 330;
        QTest::newRow("in the middle") << 300 << 325 << 310 << 317 << -1 << 310 << 317;
        QTest::newRow("at the end") << 300 << 350 << 340 << 350 << -1 << 340 << 350;
        QTest::newRow("one frame") << 0 << 25 << 24 << 25 << -1 << 24 << 25;
        QTest::newRow("every frame") << 0 << 25 << 0 << 25 << -1 << 0 << 25;
        QTest::newRow("three reads, more than one probe can take")
            << 0 << 75 << 40 << 41 << -1 << 40 << 41;
        QTest::newRow("a read that failed once: nothing bad")
            << 0 << 25 << 0 << 0 << -1 << 25 << 25;
        QTest::newRow("no time for the start: what is in doubt there is lost")
            << 300 << 350 << 320 << 330 << 0 << 300 << 330;
    }
    void findsTheBadRun()
    {
        QFETCH(int, first);
        QFETCH(int, end);
        QFETCH(int, badFirst);
        QFETCH(int, badEnd);
        QFETCH(int, giveUpAfter);
        QFETCH(int, foundFirst);
        QFETCH(int, foundEnd);
        ScratchSearch search(first, end);
        QList<bool> read(end - first, false); // what the reads delivered
        int probes = 0;
        while (!search.done()) {
            if (probes == giveUpAfter)
                search.giveUpStart();
            const ScratchSearch::Probe probe = search.next();
            if (probe.count == 0)
                break;
            QVERIFY(probe.count <= ScratchSearch::MaxProbeFrames);
            QVERIFY(probe.frame >= first && probe.frame + probe.count <= end);
            const bool fails = probe.frame < badEnd && badFirst < probe.frame + probe.count;
            for (int frame = probe.frame; !fails && frame < probe.frame + probe.count; ++frame)
                read[frame - first] = true;
            search.probed(!fails);
            QVERIFY2(++probes < 64, "the search does not end");
        }
        QCOMPARE(search.badFirst(), foundFirst);
        QCOMPARE(search.badEnd(), foundEnd);
        // Every frame outside the run found was read, so none of the good ones is lost.
        for (int frame = first; frame < end; ++frame) {
            const bool inRun = frame >= foundFirst && frame < foundEnd;
            QVERIFY2(read[frame - first] != inRun, qPrintable(QString::number(frame)));
        }
    }
};

QTEST_GUILESS_MAIN(TestScratchSearch)
#include "tst_scratchsearch.moc"
