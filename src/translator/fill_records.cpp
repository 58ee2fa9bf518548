// The translator's record writers, and the records of names, labels, local
// variables and comments.
#include "fill_internal.h"

namespace translation {

// Writes translated records through put at the position wpos() gives from base(), growing the open
// definition's body when one is open and refusing any write once the position reaches LIMIT. The
// record builders fill a DataElement for operators, user symbols, plain and prefixed names,
// numbered locals, labels and comments, then hand it to put. Names are looked up through current_,
// which ownpush replaces with a private table on the first own name of a definition or sentence.
// While a definition is open, varpush records a byte per variable use on varstack_, and shared
// names, links and values kept by a record have their counts raised with increment.
void Translator::growbody(Definition& d, int need) {
    if (need <= d.capacity) return;
    int cap = d.capacity;
    while (cap < need) cap *= 2;
    // Capacity doubles until it holds need but never exceeds BODYRECORDS, and the new tail is
    // zeroed so unused records read as empty; e.g. capacity 8 with need 10 gives 16.
    if (cap > BODYRECORDS) cap = BODYRECORDS;
    DataElement* body = static_cast<DataElement*>(Reallocate(d.body, sizeof(DataElement) * cap));
    std::memset(static_cast<void*>(body + d.capacity), 0, sizeof(DataElement) * (cap - d.capacity));
    d.body = body;
    d.capacity = cap;
    // Reallocate may move the block, so the header's data and record 0's data are pointed at the
    // new body.
    d.header.data = reinterpret_cast<Cell*>(body);
    body[0].data = reinterpret_cast<Cell*>(body);
}

DataElement* Translator::put(DataElement& r) {
    int& p = wpos();
    // At LIMIT nothing is written: exception 807 is raised, the record's references are dropped
    // and it is zeroed so the caller holds nothing to release, and null is returned.
    if (p >= LIMIT) {
        exception(807);
        dereferencepoint(&r);
        zero(&r);
        return nullptr;
    }
    if (!defs_.empty()) {
        try {
            growbody(defs_.back(), p + 2);
        } catch (...) {
            dereferencepoint(&r);
            zero(&r);
            throw;
        }
    }
    DataElement* slot = base() + p;
    *slot = r;
    // The position advances only after the store; the returned slot is valid only until the body
    // is next reallocated.
    ++p;
    return slot;
}

DataElement* Translator::recordbefore() {
    int p = wpos();
    // Null when nothing has been written at this level yet.
    if (p == 0) return nullptr;
    return base() + (p - 1);
}

void Translator::operatorrecord(DataElement& r, const std::string& text, uint16_t opcode) {
    zero(&r);
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.name = stringdup(text.c_str());
    r.opcode = opcode;
}

// The VARIABLE record of a user symbol met where a keyword was written.
void Translator::symbolrecord(DataElement& r, HashEntry* e) {
    zero(&r);
    r.rank = RK_VARIABLE;
    r.flags = ISVARIABLE | ISOPERATOR;
    r.name = e->name;
    r.arguments = 1;
    r.scope = op::SGIG;
    r.count = static_cast<uint32_t>(std::strlen(e->name));
    r.link = current_;
    r.data = reinterpret_cast<Cell*>(e->value);
    increment(r.name);
    increment(r.link);
    increment(r.data);
}

int Translator::oper(const std::string& text, uint16_t opcode, DataElement** written) {
    if (written) *written = nullptr;
    // Unless ombrelop_ is set, a keyword text with a user meaning in current_ is written as that
    // symbol's VARIABLE record and 0 is returned with written left null; otherwise an operator
    // record is written and 1 returned.
    if (!ombrelop_) {
        HashEntry* e = checkmeaning(current_, text.c_str());
        if (e && e->value) {
            DataElement r;
            symbolrecord(r, e);
            put(r);
            return 0;
        }
    }
    // The flag covers one keyword only.
    ombrelop_ = false;
    DataElement r;
    operatorrecord(r, text, opcode);
    DataElement* slot = put(r);
    if (written) *written = slot;
    return 1;
}

void Translator::varpush(uint8_t b) {
    // Only definitions keep the variable stack; once it holds VARSTACK entries, exception 808 is
    // raised and the byte is dropped.
    if (defs_.empty()) return;
    if (varsp_ >= VARSTACK) {
        exception(808);
        return;
    }
    varstack_[varsp_++] = b;
}

// The first own name of a definition (or of the sentence) pushes its own small table.
void Translator::ownpush() {
    Scope* anchor = defs_.empty() ? fillscope_ : defs_.back().scope;
    // A table is pushed only while current_ is still the anchor scope, so later own names reuse
    // the table pushed by the first.
    if (current_ != anchor) return;
    current_ = pushowntable(current_);
    if (defs_.empty()) topown_ = current_;
    else defs_.back().own = current_;
}

// ---------------------------------------------------------------------------
// Names, labels and local variables.

void Translator::plainname(const std::string& name, bool address) {
    if (name.empty()) return;  // only a quoted name can be empty; it names nothing
    // When current_ has a base, the name is entered in the base's table rather than current_'s
    // own.
    HashTable* t = current_->base ? current_->base->table : current_->table;
    HashEntry* e = enterin(t, name.c_str());
    if (!e || !e->value) return;
    DataElement r;
    symbolrecord(r, e);
    if (address) {
        r.rank = RK_ADDRESS;
        r.flags = ISADDRESS | ISOPERATOR;
    }
    if (!defs_.empty()) {
        // Inside a definition a plain name marks it GLOBAL, and an address also pushes 1 on the
        // variable stack.
        mark(GLOBAL);
        if (address) varpush(1);
    }
    put(r);
}

void Translator::prefixed(char prefix, const std::string& name, bool address) {
    bool indef = !defs_.empty();
    DataElement r;
    zero(&r);
    r.rank = address ? RK_ADDRESS : RK_VARIABLE;
    r.flags = address ? ISADDRESS : ISVARIABLE;
    r.arguments = 1;
    HashEntry* bound = nullptr;
    // '.' names are entered in the own table that ownpush ensures, with scope SLIL; an empty name
    // writes no record.
    if (prefix == '.') {
        if (name.empty()) return;
        ownpush();
        HashTable* t = current_->table;
        HashEntry* e = enterin(t, name.c_str());
        if (!e || !e->value) return;
        bound = e;
        r.scope = op::SLIL;
        if (address) varpush(0);
    } else if (prefix == '_') {
        r.scope = op::SAIG;
        if (indef) {
            // In a definition an '_' address is searched only up to the base table, while a value
            // is looked up by meaning; an entry without a value counts as missing, and a miss
            // marks GLOBAL and, for a value, pushes 1 instead of 0.
            HashTable* stop = current_->base ? current_->base->table : nullptr;
            HashEntry* e = address ? checksym_until(current_, name.c_str(), stop) : checkmeaning(current_, name.c_str());
            if (e && !e->value) e = nullptr;
            if (!e) mark(GLOBAL);
            if (address) {
                bound = e;
                varpush(0);
            } else {
                varpush(e ? 0 : 1);
            }
        }
    } else {  // '$'
        r.scope = op::SAIL;
        if (indef) {
            // A '$' name with a meaning is bound to it; otherwise an own table is pushed and, for
            // a value only, the definition is marked GLOBAL.
            HashEntry* e = checkmeaning(current_, name.c_str());
            if (e && !e->value) e = nullptr;
            if (e) {
                bound = e;
                varpush(0);
            } else {
                ownpush();
                if (!address) {
                    mark(GLOBAL);
                    varpush(1);
                }
            }
        }
    }
    if (bound) {
        r.name = bound->name;
        increment(r.name);
        r.data = reinterpret_cast<Cell*>(bound->value);
        increment(r.data);
        r.link = current_;
        increment(r.link);
    } else {
        // Unbound: resolved along the running level's scope when it runs. A
        // record without a value block gives back only its name when it is
        // released, so it carries no counted link either.
        r.name = stringdup(name.c_str());
    }
    r.count = static_cast<uint32_t>(std::strlen(r.name));
    put(r);
}

void Translator::local(const std::string& text, bool address) {
    // text: the digits after "&", with an optional "-"; a high minus is no sign here.
    int64_t n = 0;
    bool negative = false;
    size_t i = 0;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    // Digits accumulate with saturation: once another digit would pass INT64_MAX the value stays
    // INT64_MAX, so an overlong number is reported as too large instead of wrapping.
    if (i < text.size() && isdigit_(static_cast<unsigned char>(text[i]))) {
        for (; i < text.size() && isdigit_(static_cast<unsigned char>(text[i])); ++i) {
            int d = text[i] - '0';
            if (n > (INT64_MAX - d) / 10) {
                n = INT64_MAX;
                continue;
            }
            n = n * 10 + d;
        }
    }
    if (negative) n = -n;
    // The index must lie in 1..funcvars_ and is stored zero-based, e.g. &2 with three function
    // variables stores 1.
    if (funcvars_ < 1) exception(151);
    else if (n < 1) exception(150);
    else if (n > funcvars_) exception(152);
    Cell* c = newcells(1);
    setinteger(c, n == INT64_MIN ? n : n - 1);
    DataElement r;
    zero(&r);
    r.rank = address ? RK_LOCALADDRESS : RK_LOCALVARIABLE;
    r.flags = address ? (ISLOCAL | ISADDRESS) : (ISVARIABLE | ISLOCAL);
    r.depth = 0;
    r.count = 1;
    r.data = c;
    if (address) varpush(0);
    put(r);
}

void Translator::label(const std::string& name) {
    ownpush();
    HashTable* t = current_->table;
    HashEntry* e = enterin(t, name.c_str());
    if (!e || !e->value) return;
    // The stored position is toppos_ + 2 outside a definition, or the definition's pos + 1 inside
    // one; e.g. pos 5 stores 6.
    int position = defs_.empty() ? toppos_ : defs_.back().pos - 1;
    Cell* c = newcells(1);
    setinteger(c, position + 2);
    DataElement* v = e->value;
    // The entry's value is replaced in place by a scalar holding that position, after the old
    // value's references are dropped.
    dereferencepoint(v);
    scalararound(v, c);
    DataElement r;
    zero(&r);
    r.rank = RK_OPERATOR;
    r.flags = ISOPERATOR;
    r.name = e->name;
    increment(r.name);
    r.opcode = op::NOOP;
    r.count = static_cast<uint32_t>(std::strlen(e->name));
    put(r);
}

void Translator::comment(const std::string& text) {
    DataElement r;
    operatorrecord(r, text, op::NOOP);
    // A comment is a NOOP operator record carrying its text, marked by the CONTEXT operand.
    r.operand = op::CONTEXT;
    put(r);
}

}  // namespace translation
