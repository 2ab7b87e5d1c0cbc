#include "RunLink.h"

#include <algorithm>

#include "convert.h"

std::string LinkQuery(const TAtomModelTable& table) {
  std::string counts, redux;
  for (const TAtomModel& model : table) {
    const char* comma = counts.empty() ? "" : ",";
    counts += comma + IntToStr(model.Number);
    // 15 significant digits are far more than a float needs: they read back to it.
    redux += comma + FloatToStr(model.Redux, '.');
  }
  return "counts=" + counts + "&redux=" + redux;
}

std::string FillFromLink(const std::string* counts, const std::string* redux,
                         char decimalSeparator, TTableTexts& texts) {
  struct TColumn {
    const std::string* link;
    const char* name;
    int column;
  };
  const TColumn columns[] = {{counts, "counts", NumberColumn}, {redux, "redux", ReduxColumn}};
  for (const TColumn& c : columns) {
    if (c.link == nullptr) continue;
    if (!PerElementTexts(*c.link))
      return std::string("The link's ") + c.name + " must be four values H,C,N,O separated by " +
             "commas, not '" + *c.link + "'.";
  }
  for (const TColumn& c : columns) {
    if (c.link == nullptr) continue;
    const auto parts = *PerElementTexts(*c.link);
    for (std::size_t i = 0; i < ElementCount; ++i) {
      std::string text = parts[i];
      if (c.column == ReduxColumn) std::replace(text.begin(), text.end(), '.', decimalSeparator);
      texts.Cell(c.column, static_cast<int>(i) + 1) = text;
    }
  }
  return {};
}
