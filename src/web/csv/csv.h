#pragma once
// The part of the libcsv interface that the batch's CsvReader uses, for the
// browser build, where the system's libcsv (a native library) cannot be linked.
// It tokenizes as libcsv does without CSV_STRICT: spaces around unquoted
// fields and after a closing quote are dropped, a lone quote inside a field
// is kept as text, CR and LF end a record, empty lines give no record.
#include <cstddef>
#include <string>

struct csv_parser {
    int state = 0;
    bool quoted = false;
    std::size_t spaces = 0;  // spaces at the end of the field so far (dropped when it ends)
    std::string entry;
    int status = 0;
    unsigned char delim_char = ',';  // libcsv's name: the batch's record splitter reads it
    unsigned char quote = '"';
    int (*isSpace)(unsigned char) = nullptr;
};

#define CSV_SUCCESS 0
#define CSV_EPARSE 1
#define CSV_ENOMEM 2
#define CSV_ETOOBIG 3
#define CSV_EINVALID 4

using csv_field_callback = void (*)(void*, std::size_t, void*);
using csv_record_callback = void (*)(int, void*);

int csv_init(csv_parser* p, unsigned char options);
void csv_free(csv_parser* p);
void csv_set_delim(csv_parser* p, unsigned char c);
void csv_set_space_func(csv_parser* p, int (*f)(unsigned char));
std::size_t csv_parse(csv_parser* p, const void* s, std::size_t len, csv_field_callback onField,
                      csv_record_callback onRecord, void* data);
int csv_fini(csv_parser* p, csv_field_callback onField, csv_record_callback onRecord, void* data);
int csv_error(csv_parser* p);
const char* csv_strerror(int error);
