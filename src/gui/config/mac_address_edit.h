#pragma once
// The MAC address boxes of the pages and their editors: a line edit masked
// "HH:HH:HH:HH:HH:HH" (twelve hexadecimal digits, the colons kept in the text, a blank shown
// as "_") whose typed keys pass the key filter of every MAC box (FilterMacKey: letters become
// upper case, anything that sorts after "F" is dropped). Text set by code is shown as it is.
//
// The box's text with nothing typed is ":::::" (Qt leaves the blanks out); the pages' checks
// (IsBlankMacText, MacEditError) take it as an empty address.

class QLineEdit;

void InitMacAddressEdit(QLineEdit* edit);
