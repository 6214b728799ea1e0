// qv/char/cli/CharCliFieldsEnd.h: takes back the entry macro of CharCliFields.h at the end of a
// unit that defines receive tables.
#undef R
