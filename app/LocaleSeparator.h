// The decimal separator of the user's locale, for showing and reading the Redux cells.
#pragma once

// A point when the locale names none, or one that is not a single ASCII character.
char LocaleDecimalSeparator();
