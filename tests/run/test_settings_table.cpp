// Storing and refusing the settings table, the world built from a table, and a table as a
// link: what every front end does at OK.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "ErrorText.h"
#include "FloatFault.h"
#include "RunLink.h"
#include "SettingsTable.h"
#include "StateDigest.h"

namespace {

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// What the error report says when OK stores these texts, "" when they are stored.
std::string Refusal(const TTableTexts& texts, TAtomModelTable& table, char separator = '.') {
  try {
    StoreTable(texts, separator, table);
    return {};
  } catch (const std::exception& error) {
    return ErrorReportText(error);
  }
}

TTableTexts WithCounts(const std::array<const char*, ElementCount>& counts) {
  TTableTexts texts = FilledTable(BuiltInAtomModels, '.');
  for (int r = 1; r < TableRows; ++r) texts.Cell(NumberColumn, r) = counts[r - 1];
  return texts;
}

class SettingsTableTest : public ::testing::Test {
protected:
  void TearDown() override {
    AtomModels = BuiltInAtomModels;
    RandomState = 0;
  }
};

TEST_F(SettingsTableTest, FilledAsTheWindowFillsItWithTheLocalesSeparator) {
  const TTableTexts point = FilledTable(BuiltInAtomModels, '.');
  const std::array<std::array<std::string, TableColumns>, TableRows> expected = {{
      {"Symbol", "Redux", "Number"},
      {"H", "0.2000", "32"},
      {"C", "0.1000", "4"},
      {"N", "-0.100", "3"},
      {"O", "-0.300", "6"},
  }};
  EXPECT_EQ(point.Texts, expected);
  EXPECT_EQ(FilledTable(BuiltInAtomModels, ',').Cell(ReduxColumn, 3), "-0,100");
  // Stored untouched, it gives the built-in values back.
  TAtomModelTable table{};
  EXPECT_EQ(Refusal(point, table), "");
  for (std::size_t i = 0; i < ElementCount; ++i) {
    EXPECT_EQ(Bits(table[i].Redux), Bits(BuiltInAtomModels[i].Redux)) << i;
    EXPECT_EQ(table[i].Number, BuiltInAtomModels[i].Number) << i;
  }
}

// Each refusal with its message; the rows before the refused cell are stored, and so is its
// own row's Redux when the count is refused.
TEST_F(SettingsTableTest, RefusedCellsSayWhyAndLeaveTheRowsBeforeThemStored) {
  struct Case {
    int column, row;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {NumberColumn, 2, "4x", "'4x' is not a valid integer value."},
      {ReduxColumn, 3, "0,5", "'0,5' is not a valid floating point value."},
      {ReduxColumn, 1, "", "'' is not a valid floating point value."},
      {NumberColumn, 4, "6 ", "'6 ' is not a valid integer value."},
      {ReduxColumn, 4, "1e5000", "'1e5000' is not a valid floating point value."},
      {ReduxColumn, 2, "1e39", "Floating point overflow."},
      {NumberColumn, 1, "2147483648", "'2147483648' is not a valid integer value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TTableTexts texts = FilledTable(BuiltInAtomModels, '.');
    for (int r = 1; r < TableRows; ++r) {
      texts.Cell(ReduxColumn, r) = "0.75";
      texts.Cell(NumberColumn, r) = "7";
    }
    texts.Cell(c.column, c.row) = c.text;
    TAtomModelTable table = BuiltInAtomModels;
    EXPECT_EQ(Refusal(texts, table), c.message);
    for (int r = 1; r < TableRows; ++r) {
      const TAtomModel& row = table[static_cast<std::size_t>(r - 1)];
      const bool reduxStored = r < c.row || (r == c.row && c.column == NumberColumn);
      EXPECT_EQ(row.Redux, reduxStored ? 0.75f : BuiltInAtomModels[r - 1].Redux) << "row " << r;
      EXPECT_EQ(row.Number, r < c.row ? 7 : BuiltInAtomModels[r - 1].Number) << "row " << r;
    }
  }
}

// The world's limit is the table's: a table of exactly MaxAtoms is a world, one more is
// refused at OK, counts below 0 count as none, and the sum does not wrap.
TEST_F(SettingsTableTest, TooManyAtomsAreRefusedAtTheLimitAndNotBelow) {
  struct Case {
    std::array<const char*, ElementCount> counts;
    const char* message;
  };
  const Case cases[] = {
      {{"10000000", "0", "0", "0"}, ""},
      {{"2500000", "2500000", "2500000", "2500000"}, ""},
      {{"10000000", "-5", "-2147483648", "0"}, ""},
      {{"10000000", "1", "0", "0"},
       "Too many atoms: 10000001 requested, a world holds at most 10000000."},
      {{"2147483647", "2147483647", "2147483647", "2147483647"},
       "Too many atoms: 8589934588 requested, a world holds at most 10000000."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.counts[0]) + "," + c.counts[1]);
    TAtomModelTable table = BuiltInAtomModels;
    EXPECT_EQ(Refusal(WithCounts(c.counts), table), c.message);
    // The counts are stored before the sum is refused: the table keeps what was typed.
    EXPECT_EQ(table[1].Number, std::stoi(c.counts[1]));
  }
}

// Within half an extended unit of a float's midpoint: read straight to a float it would be
// 0.49999997; into the extended format first, as the table reads it, it is 0.5.
TEST_F(SettingsTableTest, ReduxTextsAreReadThroughTheExtendedFormat) {
  EXPECT_EQ(Bits(ReduxOfText("0.4999999850988388061523437499990000000000", '.')), Bits(0.5f));
  EXPECT_EQ(Bits(ReduxOfText("0,4999999850988388061523437499990000000000", ',')), Bits(0.5f));
  EXPECT_EQ(Bits(ReduxOfText(" -1e-46 ", '.')), Bits(-0.0f));
  EXPECT_THROW(ReduxOfText("3.40282357e38", '.'), EFloatFault);
  EXPECT_THROW(ReduxOfText("inf", '.'), EConvertError);
}

// A world depends on its table only: not on the random source or the table before.
TEST_F(SettingsTableTest, TheSameTableBuildsTheSameWorld) {
  const TAtomModelTable table = TableOf({20, 5, 4, 6}, {0.5f, 0.1f, -0.2f, -0.4f});
  const std::uint64_t first = StateDigest(*BuildWorld(table));
  RandomState = 12345;
  AtomModels[0].Number = 999;
  const std::unique_ptr<TGrid> again = BuildWorld(table);
  EXPECT_EQ(StateDigest(*again), first);
  EXPECT_EQ(again->Atoms.Count(), 35u);
  EXPECT_NE(StateDigest(*BuildWorld(TableOf({20, 5, 4, 7}, {0.5f, 0.1f, -0.2f, -0.4f}))), first);
  EXPECT_THROW(BuildWorld(TableOf({10'000'001, 0, 0, 0}, {0, 0, 0, 0})), std::length_error);
}

// What a front end does at OK, then the run's first steps: the digest they reach.
std::uint64_t DigestAfterOk(const TTableTexts& texts, int steps) {
  StoreTable(texts, '.', AtomModels);
  const std::unique_ptr<TGrid> world = BuildWorld(AtomModels);
  for (int i = 0; i < steps; ++i) world->Step();
  return StateDigest(*world);
}

// A new run after another run, and after a refused OK that stored half a table, gives the
// run a fresh start of the program gives the same texts.
TEST_F(SettingsTableTest, ANewRunIsTheRunOfAFreshStart) {
  TTableTexts texts = WithCounts({"40", "6", "3", "8"});
  texts.Cell(ReduxColumn, 2) = "0.3";
  const std::uint64_t fresh = DigestAfterOk(texts, 300);

  DigestAfterOk(WithCounts({"90", "1", "7", "2"}), 50);
  TTableTexts refused = WithCounts({"11", "12", "x", "14"});
  refused.Cell(ReduxColumn, 1) = "-0.7";
  EXPECT_NE(Refusal(refused, AtomModels), "");
  EXPECT_NE(RandomState, 0u) << "the runs before drew from the random source";
  EXPECT_EQ(DigestAfterOk(texts, 300), fresh);
}

TEST(PerElementTexts, SplitsFourValuesAtTheCommas) {
  using TParts = std::array<std::string, ElementCount>;
  EXPECT_EQ(PerElementTexts("1,-2, 3,$4"), (TParts{"1", "-2", " 3", "$4"}));
  EXPECT_EQ(PerElementTexts(",,,"), (TParts{"", "", "", ""}));
  for (const char* notFour : {"", "1,2,3", "1,2,3,4,", "1,2,3,4,5"})
    EXPECT_EQ(PerElementTexts(notFour), std::nullopt) << notFour;
}

// The address of a run reads back to the same floats, bit for bit, whatever the separator.
TEST(RunLink, TheTableRunReadsBackFromItsLink) {
  const float awkward[] = {0.2f, std::nextafter(0.5f, 0.0f), -1e-40f, 3.4028235e38f};
  const TAtomModelTable run = TableOf({9, -3, 0, 2147483647}, {awkward[0], awkward[1],
                                                                awkward[2], awkward[3]});
  const std::string query = LinkQuery(run);
  ASSERT_EQ(query.rfind("counts=9,-3,0,2147483647&redux=", 0), 0u) << query;
  const std::string counts = query.substr(7, query.find('&') - 7);
  const std::string redux = query.substr(query.find("redux=") + 6);
  for (const char separator : {'.', ','}) {
    TTableTexts texts = FilledTable(BuiltInAtomModels, separator);
    ASSERT_EQ(FillFromLink(&counts, &redux, separator, texts), "");
    TAtomModelTable table = BuiltInAtomModels;
    try {
      StoreTable(texts, separator, table);
    } catch (const std::length_error&) {
      // More atoms than a world holds: stored all the same, which is what is compared.
    }
    for (std::size_t i = 0; i < ElementCount; ++i) {
      EXPECT_EQ(Bits(table[i].Redux), Bits(run[i].Redux)) << separator << i;
      EXPECT_EQ(table[i].Number, run[i].Number) << separator << i;
    }
  }
}

TEST(RunLink, FillsCellsAsTypedAndRefusesAListOfAnotherLength) {
  TTableTexts texts = FilledTable(BuiltInAtomModels, ',');
  const std::string redux = "0.5,x,1e39,", counts = "1,2,3";
  // A refused text goes in as typed, for OK to refuse; a point becomes the table's comma.
  EXPECT_EQ(FillFromLink(nullptr, &redux, ',', texts), "");
  EXPECT_EQ(texts.Cell(ReduxColumn, 1), "0,5");
  EXPECT_EQ(texts.Cell(ReduxColumn, 2), "x");
  EXPECT_EQ(texts.Cell(ReduxColumn, 4), "");
  EXPECT_EQ(texts.Cell(NumberColumn, 1), "32");
  const TTableTexts before = texts;
  EXPECT_EQ(FillFromLink(&counts, &redux, ',', texts),
            "The link's counts must be four values H,C,N,O separated by commas, not '1,2,3'.");
  EXPECT_EQ(texts.Texts, before.Texts);
}

}  // namespace
