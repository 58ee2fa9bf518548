// The translator's definitions and sentence ends, the operator forms, the
// condition modifiers and the keywords.
#include "fill_internal.h"

namespace translation {

// A header keyword opens a function. Its name is the keyword text with each 0xAF byte made "-".
// The argument and local counts come from the entry's opcode. The body starts with a copy of the
// header at slot 0, with writing from slot 1. The enclosing funcvars_ is saved and replaced with
// the new definition's locals.
void Translator::opendefinition(const vocab::Entry* k, const std::string& text) {
    std::string name = text;
    for (char& ch : name)
        if (static_cast<unsigned char>(ch) == 0xAF) ch = '-';
    // The counts after ARGS and VARS, read modulo 65,536.
    auto countafter = [&](const char* word) -> uint16_t {
        size_t at = name.find(word);
        if (at == std::string::npos) return 0;
        size_t i = at + 4;
        while (i < name.size() && isblank4(static_cast<unsigned char>(name[i]))) ++i;
        bool negative = false;
        if (i < name.size() && name[i] == '-') {
            negative = true;
            ++i;
        }
        uint16_t v = 0;
        for (; i < name.size() && isdigit_(static_cast<unsigned char>(name[i])); ++i)
            v = static_cast<uint16_t>(v * 10 + (name[i] - '0'));
        return negative ? static_cast<uint16_t>(0 - v) : v;
    };
    int16_t arguments = 0;
    uint16_t locals = 0;
    switch (k->opcode) {
        case vocab::H_FIXED: arguments = static_cast<int16_t>(k->operand); break;
        case vocab::H_ARGS: arguments = static_cast<int16_t>(countafter("ARGS")); break;
        case vocab::H_VARSNEADIC:
            // A NEADIC with VARS gets -1 arguments and no locals.
            std::fputs("Warning, a NEADIC can not have local VARS!", stderr);
            arguments = -1;
            break;
        case vocab::H_VARS:
            arguments = static_cast<int16_t>(k->operand);
            locals = countafter("VARS");
            break;
        default:
            arguments = static_cast<int16_t>(countafter("ARGS"));
            locals = countafter("VARS");
            break;
    }
    // openconstruct is checked before any allocation, so a refusal opens nothing.
    if (!openconstruct()) return;
    Definition d;
    d.capacity = 32;
    d.body = static_cast<DataElement*>(newblockzero(sizeof(DataElement) * d.capacity));
    zero(&d.header);
    d.header.rank = RK_FUNCTION;
    d.header.flags = ISFUNCTION;
    try {
        d.header.name = stringdup(name.c_str());
    } catch (...) {
        // The freshly allocated body is freed so that a failed name copy leaks nothing.
        freeblock(d.body);
        throw;
    }
    d.header.arguments = arguments;
    d.header.locals = locals;
    d.header.data = reinterpret_cast<Cell*>(d.body);
    d.body[0] = d.header;
    d.pos = 1;
    d.savedvars = funcvars_;
    d.scope = current_;
    d.own = nullptr;
    defs_.push_back(std::move(d));
    funcvars_ = locals;
}

// Closes the innermost definition. FUNCTIONEND is written after its n code records, followed by a
// zeroed END. The scope is returned to the one in force at the opening, and the body is trimmed to
// n+3 records. With pos 5, n is 4: FUNCTIONEND goes to slot 5, END to slot 6, and the body keeps 7
// records.
void Translator::closedefinition(const std::string& closing) {
    if (defs_.empty()) {
        std::fputs("[Quelt] error: No FUNCTION pending!\n", stderr);
        return;
    }
    Definition& d = defs_.back();
    int n = d.pos - 1;
    // The texts of its polar literals go with the body, on the record that
    // ends it (made first, so that no room for them changes nothing else).
    void* texts = d.texts.block();
    DataElement fe;
    try {
        growbody(d, d.pos + 2);
        operatorrecord(fe, closing, op::FUNCTIONEND);
    } catch (...) {
        release(texts);
        throw;
    }
    fe.link = current_;
    increment(fe.link);
    d.body[d.pos] = fe;
    zero(&d.body[d.pos + 1]);
    if (current_ != d.scope) popsymtabs(current_);
    current_ = d.scope;
    if (d.own) {
        releaseownlink(d.own);
        d.own = nullptr;
    }
    if (d.capacity > n + 3) {
        DataElement* body;
        try {
            body = static_cast<DataElement*>(Reallocate(d.body, sizeof(DataElement) * (n + 3)));
        } catch (...) {
            release(texts);
            throw;
        }
        d.body = body;
        d.capacity = n + 3;
    }
    DataElement* body = d.body;
    givetexts(body, texts);
    d.header.count = static_cast<uint32_t>(n + 2);
    d.header.data = reinterpret_cast<Cell*>(body);
    // Flags marked on the header while the body was written are merged with slot 0's flags, and
    // both carry the result.
    d.header.flags |= body[0].flags;
    body[0].flags = d.header.flags;
    body[0].count = static_cast<uint32_t>(n + 1);
    body[0].data = reinterpret_cast<Cell*>(body);
    funcvars_ = d.savedvars;
    // The header is copied before pop_back invalidates d. After the pop, put writes into the
    // enclosing body or the programme.
    DataElement header = d.header;
    defs_.pop_back();
    put(header);
}

// Every open definition is forcibly closed with the sentence's closing text, so the END record
// always lands in storage_ at toppos_. endslot_ then records its slot.
void Translator::endsentence(const std::string& closing, bool endprocess) {
    while (!defs_.empty()) {
        std::fputs("\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n", stderr);
        std::fflush(stderr);
        closedefinition(closing);
    }
    // The Inspect prompt's line ends the programme with ENDPROCESS, after any
    // definition it left open.
    if (endprocess) {
        DataElement r;
        operatorrecord(r, "", op::ENDPROCESS);
        put(r);
    }
    zero(storage_ + toppos_);
    endslot_ = toppos_;
}

// The end of the input: open literals and any waiting WRAP name are released, open definitions are
// closed with an empty closing, and ENDPROCESS and END are written to the programme.
void Translator::endofinput() {
    releaseframes();
    if (wrapname_) release(wrapname_);
    wrapname_ = nullptr;
    while (!defs_.empty()) {
        std::fputs("\nFUNCTION definition pending, the FUNCTION is forcibly finished.\n", stderr);
        std::fflush(stderr);
        closedefinition("");
    }
    ombrelop_ = true;
    DataElement r;
    operatorrecord(r, "", op::ENDPROCESS);
    put(r);
    ombrelop_ = false;
    zero(storage_ + toppos_);
    endslot_ = toppos_;
}

// ---------------------------------------------------------------------------
// Operator forms and modifiers.

namespace {

// The record's name becomes its name, a blank and the word.
void appendword(DataElement* r, const std::string& text) {
    // The intermediate string is released on a throw. The old name is released only once the new
    // one exists.
    char* spaced = stringcat(r->name, " ");
    char* name;
    try {
        name = stringcat(spaced, text.c_str());
    } catch (...) {
        release(spaced);
        throw;
    }
    release(spaced);
    release(r->name);
    r->name = name;
}

}  // namespace

// Makes the previous OPERATOR record a form: its opcode moves to its operand, the form's opcode
// replaces it, and the word is appended to its name. Without a previous operator it raises 74 for
// OUTERPRODUCT and 79 otherwise.
void Translator::form(uint16_t opcode, const std::string& text) {
    DataElement* prev = recordbefore();
    if (!prev || prev->rank != RK_OPERATOR) {
        exception(opcode == op::OUTERPRODUCT ? 74 : 79);
        return;
    }
    appendword(prev, text);
    prev->operand = prev->opcode;
    prev->opcode = opcode;
}

// After a FUNCTION record, a separate IF_YES or IF_NO operator is written with RK_FUNCTION as its
// operand. After an operator, its count takes the old operand, the operand takes the old opcode,
// and the condition becomes the opcode. Any other record only gets the CONDITIONAL flag, with YES
// for the yes form.
void Translator::modifier(bool yes, const std::string& text) {
    DataElement* prev = recordbefore();
    if (!prev) return;  // nothing before it in this programme
    uint16_t code = yes ? op::IF_YES : op::IF_NO;
    uint32_t cond = CONDITIONAL | (yes ? uint32_t(YES) : 0u);
    if (prev->rank == RK_FUNCTION) {
        DataElement r;
        zero(&r);
        r.rank = RK_OPERATOR;
        r.flags = ISFUNCTION;
        r.name = stringdup(text.c_str());
        r.opcode = code;
        r.operand = static_cast<uint16_t>(RK_FUNCTION);
        put(r);
    } else if (prev->rank == RK_OPERATOR) {
        appendword(prev, text);
        prev->count = prev->operand;
        prev->operand = prev->opcode;
        prev->opcode = code;
        prev->flags |= cond;
    } else {
        prev->flags |= cond;
    }
}

void Translator::keywordaction(const vocab::Entry* k, const std::string& text) {
    DataElement* written = nullptr;
    switch (k->kind) {
        case vocab::OP: {
            // oper returns 0 when a defined name was written instead, and then no flag is marked.
            if (!oper(text, k->opcode, &written)) return;
            if (written) written->operand = k->operand;
            if (k->flags & vocab::INOUT) mark(INOUT);
            if (k->flags & vocab::PROB) mark(ISPROBABLE);
            if (k->flags & vocab::GLOB) mark(GLOBAL);
            if (k->flags & vocab::GCHANGE) mark(GLOBALCHANGE);
            // ASSIGN and SET each use up one noted name reference. A reference noted as 1 marks
            // the definition GLOBALCHANGE.
            if ((k->flags & vocab::ASSIGNSET) && varsp_ > 0) {
                uint8_t b = varstack_[--varsp_];
                if (b == 1) mark(GLOBALCHANGE);
            }
            return;
        }
        // The implicit value's scalar record is written before the keyword's operator.
        case vocab::IMPLICIT: {
            Cell c;
            if (k->real) setreal(&c, k->value);
            else setinteger(&c, static_cast<int64_t>(k->value));
            c.representation = FUNCTIONCODE;
            c.marks = IMPLICIT;
            DataElement r;
            lit::scalarrecord(&r, c);
            put(r);
            oper(text, k->opcode, nullptr);
            return;
        }
        case vocab::FORM: form(k->opcode, text); return;
        case vocab::IFYES: modifier(true, text); return;
        case vocab::IFNO: modifier(false, text); return;
        case vocab::WRAP:
            wrapoperand_ = k->operand;
            wrapname_ = stringdup(text.c_str());
            cond_ = C_WRAP;
            return;
        case vocab::RUN:
            // When the current scope gives RUN a meaning, the keyword does nothing here. After
            // "::" it is always the keyword.
            if (!ombrelop_ && checkmeaning(current_, "RUN")) return;
            // At the Inspect prompt RUN ends the stepping instead of making
            // a record. Elsewhere it is always written: a lingering `stepping`
            // (every reported error sets it) must not drop it from a sentence
            // or a function body.
            if (mode_ == 2 && stepping) {
                stepping = 0;
                return;
            }
            oper(text, op::RUN, nullptr);
            return;
        case vocab::BREAK:
            if (!ombrelop_ && checkmeaning(current_, "BREAK")) return;
            // BREAK clears stepping and throws Abandon, so the whole translation is abandoned.
            stepping = 0;
            throw Abandon{};
        case vocab::ROOT:
            // ROOT is written as RECIPROCAL then POWER. POWER is written only when the first call
            // wrote an operator.
            if (oper(text, op::RECIPROCAL, nullptr)) oper(text, op::POWER, nullptr);
            return;
        case vocab::YIELDTO:
            // YIELDTO is followed by a RETURN only when YIELDTO itself was written as an operator.
            if (oper(text, op::YIELDTO, nullptr)) oper("", op::RETURN, nullptr);
            return;
        case vocab::HEADER: opendefinition(k, text); return;
        case vocab::CLOSE: closedefinition(text); return;
        case vocab::OMBRELOP: ombrelop_ = true; return;
    }
}

}  // namespace translation
