// A run as a link: the address of the page can carry its table as the tool's flags do,
// counts=H,C,N,O&redux=H,C,N,O, with a point as decimal separator.
#pragma once

#include <string>

#include "SettingsTable.h"

// The query of the table being run: its counts and Redux values written so that reading
// them back gives the same floats, and so the same run.
std::string LinkQuery(const TAtomModelTable& table);

// Puts the link's texts into the editable cells, as if typed, each Redux text with the
// table's separator in place of the point; either may be absent (nullptr). "" when they
// went in, else why not: a list that is not four values leaves the table as it was.
std::string FillFromLink(const std::string* counts, const std::string* redux,
                         char decimalSeparator, TTableTexts& texts);
