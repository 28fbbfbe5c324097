// SPDX-License-Identifier: GPL-3.0-or-later
// Which of the releases that hold a disc is taken.

#include "releasechoice.h"

#include <QLocale>
#include <QTest>

// Checks which index chooseRelease returns for a list of releases and a territory, and which
// territory userTerritory finds in the default locale. The rows of choose_data pin down how
// country, official status, date and list position weigh against each other.
Q_DECLARE_METATYPE(QList<ReleaseFacts>)

namespace {
// An empty country gives an empty list, not a list with one empty text in it.
ReleaseFacts facts(const QString &country, const QString &date, bool official)
{
    return {country.isEmpty() ? QStringList {} : QStringList {country}, date, official};
}
} // namespace

class TestReleaseChoice : public QObject
{
    Q_OBJECT

private slots:
    void choose_data()
    {
        QTest::addColumn<QList<ReleaseFacts>>("releases");
        QTest::addColumn<QString>("territory");
        QTest::addColumn<int>("chosen");

        // The GB release has the earliest date but is not official, so the earliest official one
        // is the US release at index 0.
        const QList<ReleaseFacts> world {
            facts("US", "1990-10-01", true), facts("FR", "2001", true), facts("GB", "1989", false)};
        QTest::newRow("the user's country first, whatever its date") << world << "FR" << 1;
        QTest::newRow("a country no release has: the earliest official") << world << "DE" << 0;
        QTest::newRow("no country known: the earliest official") << world << "" << 0;
        QTest::newRow("the country in any case") << world << "fr" << 1;
        // The US release is in the wrong country and the one of 1995 is not official; of the two
        // left, 2001-02 beats 2005, hence index 3.
        QTest::newRow("of several in the user's country, the earliest official")
            << QList<ReleaseFacts> {facts("FR", "2005", true), facts("US", "1990", true),
                   facts("FR", "1995", false), facts("FR", "2001-02", true)}
            << "FR" << 3;
        QTest::newRow("a release out in several countries")
            << QList<ReleaseFacts> {facts("US", "1990", true), {{"BE", "FR", "LU"}, "2001", true}}
            << "FR" << 1;
        // The bare year stands second, so treating the two dates as equal would wrongly give index
        // 0.
        QTest::newRow("a year comes before a day of that year")
            << QList<ReleaseFacts> {facts("", "2001-05-01", true), facts("", "2001", true)} << ""
            << 1;
        QTest::newRow("equal dates: the first")
            << QList<ReleaseFacts> {facts("", "2001", true), facts("", "2001", true)} << "" << 0;
        // Compared as plain text, an empty date would come before 2010.
        QTest::newRow("an official release without a date does not count as early")
            << QList<ReleaseFacts> {facts("", "", true), facts("", "2010", true)} << "" << 1;
        // Both malformed dates would sort before 2010 as text; index 0 shows that they do not
        // compete.
        QTest::newRow("a date out of form counts as none") << QList<ReleaseFacts> {
            facts("", "2010", true), facts("", "19xx", true),
            facts("", "2000-1-1", true)} << "" << 0;
        QTest::newRow("none official: the first")
            << QList<ReleaseFacts> {facts("US", "2000", false), facts("GB", "1990", false)} << "FR"
            << 0;
        QTest::newRow("one release") << QList<ReleaseFacts> {facts("", "", false)} << "FR" << 0;
    }
    void choose()
    {
        QFETCH(QList<ReleaseFacts>, releases);
        QFETCH(QString, territory);
        QFETCH(int, chosen);
        QCOMPARE(chooseRelease(releases, territory), qsizetype(chosen));
    }

    void territoryOfTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("territory");
        QTest::newRow("fr_FR") << "fr_FR"
                               << "FR";
        QTest::newRow("French of Canada") << "fr_CA"
                                          << "CA";
        // The C locale belongs to no country. The empty result is what the rows above pass for an
        // unknown one.
        QTest::newRow("C") << "C"
                           << "";
    }
    void territoryOfTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, territory);
        // A default-constructed QLocale is a copy of the current default. It is put back before
        // QCOMPARE, which returns on failure and would skip the restoring.
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        const QString found = userTerritory();
        QLocale::setDefault(saved);
        QCOMPARE(found, territory);
    }
};

QTEST_GUILESS_MAIN(TestReleaseChoice)
#include "tst_releasechoice.moc"
