// qv/char/cli/CharCliFieldsEnd.h: takes back the field commands of CharCliFields.h at the end of a
// unit that defines message tables.
#undef U8
#undef U16
#undef U32
#undef TEXT
#undef U32S
#undef BYTES
#undef POS
#undef VEC
#undef ITEMS
#undef R
