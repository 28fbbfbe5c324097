// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's transport commands waiting to run: what a burst merges into.

#include "mpriscommands.h"

#include <QTest>

using Command = MprisCommands::Command;
// QTest passes table values through QVariant, so a list of commands has to be a known metatype
// before it can be a column.
Q_DECLARE_METATYPE(QList<Command>)

namespace {
QList<Command> repeated(Command command, int times)
{
    return QList<Command>(times, command);
}
} // namespace

// Pushes bursts of commands into a queue and compares what take() then hands back, in order. The
// table covers the merging of neighbours, and a separate test covers the limit on how many
// unmerged commands can wait.
class TestMprisCommands : public QObject
{
    Q_OBJECT

private slots:
    void merges_data();
    void merges();
    void refusesBeyondItsRoom();
};

void TestMprisCommands::merges_data()
{
    QTest::addColumn<QList<Command>>("pushed");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<QList<Command>>("run");

    using C = MprisCommands;
    QTest::newRow("one of each, in order") << QList<Command> {C::Play, C::Next, C::Pause} << 4
                                           << QList<Command> {C::Play, C::Next, C::Pause};
    // A run of skips is cut at one more than the track count: 10,000 on 4 tracks leave 5, 50 on 2
    // tracks leave 3, and 10 on no tracks leave 1.
    QTest::newRow("10,000 Next on 4 tracks: as far as 5 go")
        << repeated(C::Next, 10'000) << 4 << repeated(C::Next, 5);
    QTest::newRow("a few Next all run") << repeated(C::Next, 3) << 4 << repeated(C::Next, 3);
    QTest::newRow("Previous likewise")
        << repeated(C::Previous, 50) << 2 << repeated(C::Previous, 3);
    QTest::newRow("Play, Pause and Stop act once") << repeated(C::Play, 9) + repeated(C::Pause, 9)
            + repeated(C::Stop, 9) << 4 << QList<Command> {C::Stop};
    QTest::newRow("Play then Pause, repeated, keep their order")
        << repeated(C::Play, 9) + repeated(C::Pause, 9) << 4 << QList<Command> {C::Play, C::Pause};
    // An even run shrinks to 2 and an odd one to 3, so the player ends in the same state as if all
    // 1000 or 1001 had run.
    QTest::newRow("PlayPause keeps its parity: even")
        << repeated(C::PlayPause, 1000) << 4 << repeated(C::PlayPause, 2);
    QTest::newRow("PlayPause keeps its parity: odd")
        << repeated(C::PlayPause, 1001) << 4 << repeated(C::PlayPause, 3);
    QTest::newRow("Stop drops what came before it") << QList<Command> {C::Play, C::Next, C::Next,
        C::Stop, C::Play} << 4 << QList<Command> {C::Stop, C::Play};
    // Quit removes the waiting Next and also absorbs the Play, Stop and second Quit pushed after
    // it.
    QTest::newRow("nothing after Quit") << QList<Command> {C::Next, C::Quit, C::Play, C::Stop,
        C::Quit} << 4 << QList<Command> {C::Quit};
    QTest::newRow("no disc: Next still runs once, the button decides")
        << repeated(C::Next, 10) << 0 << repeated(C::Next, 1);
}

void TestMprisCommands::merges()
{
    QFETCH(QList<Command>, pushed);
    QFETCH(int, tracks);
    QFETCH(QList<Command>, run);
    MprisCommands commands;
    for (Command command : pushed)
        commands.push(command, tracks);
    QList<Command> taken;
    // take() gives an empty optional once nothing waits, which ends the loop.
    while (const std::optional<Command> command = commands.take())
        taken += *command;
    QCOMPARE(taken, run);
    QVERIFY(commands.isEmpty());
}

void TestMprisCommands::refusesBeyondItsRoom()
{
    // Commands that merge with nothing (Next, Previous, Next...) wait at most MaxEntries deep.
    MprisCommands commands;
    // Even turns push Next and odd ones Previous, so no two neighbours are alike and each push
    // takes an entry of its own.
    for (int i = 0; i < MprisCommands::MaxEntries; ++i)
        QVERIFY(commands.push(i % 2 ? MprisCommands::Previous : MprisCommands::Next, 4));
    // Play cannot merge with the skip before it, so it would need one entry more than the queue
    // holds.
    QVERIFY(!commands.push(MprisCommands::Play, 4));
    QVERIFY(commands.push(MprisCommands::Stop, 4)); // it drops the rest: room again
    QCOMPARE(commands.take(), std::optional(MprisCommands::Stop));
    QVERIFY(commands.isEmpty());
}

QTEST_APPLESS_MAIN(TestMprisCommands)
#include "tst_mpriscommands.moc"
