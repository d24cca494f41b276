#include "csv.h"

namespace {

enum State { rowNotBegun, fieldNotBegun, fieldBegun, fieldMightHaveEnded };

bool isTerminator(unsigned char c) { return c == '\r' || c == '\n'; }
bool isSpace(const csv_parser& p, unsigned char c) {
    return p.isSpace ? p.isSpace(c) != 0 : c == ' ' || c == '\t';
}

void submitField(csv_parser& p, csv_field_callback onField, void* data) {
    if (!p.quoted) p.entry.resize(p.entry.size() - p.spaces);
    if (onField) onField(p.entry.empty() ? nullptr : p.entry.data(), p.entry.size(), data);
    p.state = fieldNotBegun;
    p.entry.clear();
    p.quoted = false;
    p.spaces = 0;
}

void submitRecord(csv_parser& p, int terminator, csv_record_callback onRecord, void* data) {
    if (onRecord) onRecord(terminator, data);
    p.state = rowNotBegun;
    p.entry.clear();
    p.quoted = false;
    p.spaces = 0;
}

// Before a field: leading spaces are skipped; a quote opens a quoted field.
void notBegun(csv_parser& p, unsigned char c, csv_field_callback onField, csv_record_callback onRecord, void* data) {
    if (isSpace(p, c) && c != p.delim_char) return;
    if (isTerminator(c)) {
        if (p.state == fieldNotBegun) {
            submitField(p, onField, data);
            submitRecord(p, c, onRecord, data);
        }
        return;  // a line end before any field: an empty line, no record
    }
    if (c == p.delim_char) {
        submitField(p, onField, data);
        return;
    }
    p.state = fieldBegun;
    if (c == p.quote) {
        p.quoted = true;
        return;
    }
    p.entry.push_back(static_cast<char>(c));
    p.spaces = 0;
}

void begun(csv_parser& p, unsigned char c, csv_field_callback onField, csv_record_callback onRecord, void* data) {
    if (c == p.quote) {
        p.entry.push_back(static_cast<char>(c));
        if (p.quoted) p.state = fieldMightHaveEnded;  // closing, or the first of a doubled quote
        else p.spaces = 0;                            // a quote inside an unquoted field is text
    } else if ((c == p.delim_char || isTerminator(c)) && !p.quoted) {
        submitField(p, onField, data);
        if (isTerminator(c)) submitRecord(p, c, onRecord, data);
    } else {
        p.entry.push_back(static_cast<char>(c));
        p.spaces = !p.quoted && isSpace(p, c) ? p.spaces + 1 : 0;
    }
}

// After a quote in a quoted field: the field ends, or the quote was doubled, or it was text.
void mightHaveEnded(csv_parser& p, unsigned char c, csv_field_callback onField, csv_record_callback onRecord,
                    void* data) {
    if (c == p.delim_char || isTerminator(c)) {
        p.entry.resize(p.entry.size() - p.spaces - 1);  // the closing quote and the spaces after it
        submitField(p, onField, data);
        if (isTerminator(c)) submitRecord(p, c, onRecord, data);
    } else if (isSpace(p, c)) {
        p.entry.push_back(static_cast<char>(c));
        ++p.spaces;
    } else if (c == p.quote) {
        if (p.spaces != 0) {  // a quote after spaces: kept, and it may close the field in turn
            p.entry.push_back(static_cast<char>(c));
            p.spaces = 0;
        } else {  // a doubled quote, which stands for the one already kept
            p.state = fieldBegun;
        }
    } else {
        p.entry.push_back(static_cast<char>(c));
        p.spaces = 0;
        p.state = fieldBegun;
    }
}

}  // namespace

int csv_init(csv_parser* p, unsigned char) {
    *p = csv_parser{};
    return 0;
}

void csv_free(csv_parser* p) { p->entry = std::string(); }
void csv_set_delim(csv_parser* p, unsigned char c) { p->delim_char = c; }
void csv_set_space_func(csv_parser* p, int (*f)(unsigned char)) { p->isSpace = f; }
int csv_error(csv_parser* p) { return p->status; }

const char* csv_strerror(int error) {
    switch (error) {
        case CSV_SUCCESS: return "success";
        case CSV_EPARSE: return "error parsing data while strict checking enabled";
        case CSV_ENOMEM: return "memory exhausted while increasing buffer size";
        case CSV_ETOOBIG: return "data size too large";
        default: return "invalid status code";
    }
}

std::size_t csv_parse(csv_parser* p, const void* s, std::size_t len, csv_field_callback onField,
                      csv_record_callback onRecord, void* data) {
    const auto* bytes = static_cast<const unsigned char*>(s);
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = bytes[i];
        switch (p->state) {
            case rowNotBegun:
            case fieldNotBegun: notBegun(*p, c, onField, onRecord, data); break;
            case fieldBegun: begun(*p, c, onField, onRecord, data); break;
            default: mightHaveEnded(*p, c, onField, onRecord, data); break;
        }
    }
    return len;
}

int csv_fini(csv_parser* p, csv_field_callback onField, csv_record_callback onRecord, void* data) {
    if (p->state == fieldMightHaveEnded) p->entry.resize(p->entry.size() - p->spaces - 1);
    if (p->state != rowNotBegun) {
        submitField(*p, onField, data);
        submitRecord(*p, -1, onRecord, data);
    }
    p->state = rowNotBegun;
    p->entry.clear();
    p->quoted = false;
    p->spaces = 0;
    return 0;
}
