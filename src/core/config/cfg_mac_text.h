#pragma once
// MAC address texts as the configuration pages and their small editors take them: the boxes
// are masked "AA:AA:AA:AA:AA:AA" (blanks shown as "_"), typed letters become upper case and
// only hexadecimal digits pass. The conversion to bytes is MibParseValue's; these functions
// say which texts a page accepts before it converts them.

#include <QChar>
#include <QString>

inline constexpr const char* kMacEmptyText = "Mac Address is Empty";
inline constexpr const char* kInvalidMacText = "Invalid Mac Address!";
// The box's text when nothing is typed.
inline constexpr const char* kBlankMacMask = "__:__:__:__:__:__";
inline constexpr const char* kZeroMacText = "00:00:00:00:00:00";
inline constexpr int kMacTextLength = 17;

// The key filter of every MAC box: the upper-case form of `typed`, or a null QChar when it
// sorts after "F" (then the key is discarded). Digits and control keys pass unchanged.
QChar FilterMacKey(QChar typed);

// Nothing typed: empty, or only blanks, "_" and ":".
bool IsBlankMacText(const QString& text);
// Six groups of one or two hexadecimal digits separated by ":" (blanks around it allowed).
bool IsMacAddressText(const QString& text);
// The first group, read as a hexadecimal number, is odd: a group (multicast) address. A text
// without a first group, or whose first group is no hexadecimal number, is not one.
bool IsGroupMacText(const QString& text);

// The check of a MAC editor's OK (TFormMacNewEdit, TFormAddrEdit): empty when the address can
// be taken, else the text of the refusal ("Mac Address is Empty", "Invalid Mac Address!"),
// shown under "Invalid Paramater".
QString MacEditError(const QString& text);
