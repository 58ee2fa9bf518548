// The translator's start conditions. Each step reads one token and acts on it.
#include "fill_internal.h"

namespace translation {

// Condition 0, the longest match: each form offers the length it would take from the current byte,
// and the longest offer wins. On equal lengths the earlier offer keeps the rule, because offer
// needs a strictly greater length, so the order of the offers is a priority order. Returns true
// only when the sentence has ended: at the end of the input, at END or a full stop, or at a
// newline in modes 1 and 2.
bool Translator::stepsentence() {
    int c0 = at(0);
    // The end of the input ends the sentence at once, with ENDPROCESS and END written by
    // endofinput.
    if (c0 < 0) {
        endofinput();
        return true;
    }
    enum Rule { R_NONE, R_BINARY, R_BINCHAR, R_NUMBER, R_HYPER, R_STRING, R_ARRAY, R_CONSTANT, R_COMMENT,
                R_END, R_KEYWORD, R_PREFIXED, R_LOCAL, R_QUOTED, R_AT, R_BLANK, R_NAME };
    Rule rule = R_NONE;
    size_t len = 0;
    auto offer = [&](Rule r, size_t n) {
        if (n > len) {
            len = n;
            rule = r;
        }
    };
    bool isint = false;
    Hyper h;
    bool neg = false;
    const lit::NamedConstant* nc = nullptr;
    size_t kl = 0;
    const vocab::Entry* kw = nullptr;
    if (isblank4(c0) && vocab::entries(static_cast<unsigned char>(c0)).empty()) {
        // A blank, where no keyword begins: no other form begins with one.
        offer(R_BLANK, 1);
    } else if (c0 == '.' && !isident(at(1))) {
        // A full stop that no digit, letter or "_" follows: no number or
        // name, so it ends the sentence unless a keyword matches longer.
        offer(R_END, at(1) == '\n' ? 2 : 1);
        // A keyword may begin with a full stop. Only a strictly longer keyword replaces the END
        // offered just above.
        kw = keyword(&kl);
        offer(R_KEYWORD, kl);
    } else {
        // Each scanner measures a length from position 0 without consuming anything; 0 means the
        // form does not match there.
        offer(R_BINARY, binary(0));
        offer(R_BINCHAR, binarychar(0));
        offer(R_NUMBER, number(0, &isint));
        offer(R_HYPER, hyper(0, true, &h));
        if (c0 == '\'') offer(R_STRING, 1);
        if (c0 == '(') offer(R_ARRAY, 1);
        if (c0 == '`' && at(1) == '(') offer(R_ARRAY, 2);
        size_t cl = 0;
        nc = namedconstant(0, false, &neg, &cl);
        offer(R_CONSTANT, cl);
        if (c0 == '"' || c0 == 0xBC) offer(R_COMMENT, 1);
        // A full stop followed by a letter, digit or "_" still ends the sentence unless a longer
        // form such as a number or name is offered. A following newline is taken with it, so ".\n"
        // is 2 bytes.
        if (c0 == '.') offer(R_END, at(1) == '\n' ? 2 : 1);
        // "END" takes 3 bytes, or 4 with a newline. Only a strictly longer offer made after it can
        // beat it.
        if (c0 == 'E' && at(1) == 'N' && at(2) == 'D') offer(R_END, at(3) == '\n' ? 4 : 3);
        kw = keyword(&kl);
        offer(R_KEYWORD, kl);
        offer(R_PREFIXED, prefixedname(0));
        offer(R_LOCAL, localnumber(0));
        offer(R_QUOTED, quotedname(0));
        if (c0 == '@') offer(R_AT, 1);
        if (isblank4(c0)) offer(R_BLANK, 1);
        // A plain name is offered at length 1 only: its first byte is taken here and the rest is
        // read in C_NAME. Every earlier length-1 offer wins over it.
        if (!isblank4(c0) && c0 != '!' && c0 != '.' && c0 != ';' && c0 != ')' && c0 != '"' && c0 != '(' &&
            c0 != '|')
            offer(R_NAME, 1);
    }

    // A byte that no form matches is echoed to stdout and skipped.
    if (rule == R_NONE) {
        std::fputc(c0, stdout);
        in_.consume(1);
        return false;
    }
    // The token text is copied before consume, which may clear the look-ahead buffer.
    std::string text = in_.text(len);
    switch (rule) {
        case R_BINARY:
        case R_BINCHAR:
        case R_NUMBER:
        case R_HYPER: {
            // The cell is read from the token before the token is consumed.
            Cell c = rule == R_BINARY    ? binarycell(len, false)
                     : rule == R_BINCHAR ? binarycharcell(len)
                     : rule == R_NUMBER  ? numbercell(len, isint)
                                         : hypercell(h);
            in_.consume(len);
            // slot is null when the record could not be written. The text is then not kept.
            const DataElement* slot = scalarliteral(c);
            // A polar literal is listed as it was written.
            if (slot && rule == R_HYPER && h.polar) keeptext(slot, text);
            return false;
        }
        case R_STRING:
            in_.consume(len);
            openliteral(true, false);
            cond_ = C_STRING;
            return false;
        case R_ARRAY:
            in_.consume(len);
            // The backquote form opens two literals, an enclosed outer one and the array inside
            // it. When openconstruct refuses, nothing is opened and the condition stays 0.
            if (len == 2) {
                if (!openconstruct()) return false;
                openliteral(false, true);
            }
            openliteral(false, false);
            cond_ = C_ARRAY;
            return false;
        case R_CONSTANT:
            in_.consume(len);
            namedconstantrecord(nc, neg, text);
            return false;
        case R_COMMENT: {
            in_.consume(len);
            // A comment's opening byte may be a defined name. When the current scope gives it a
            // meaning with a value, a VARIABLE record is written instead of a comment being read.
            // After "::" (ombrelop_) that lookup is skipped, and the flag is spent here.
            HashEntry* e = ombrelop_ ? nullptr : checkmeaning(current_, text.c_str());
            if (e && e->value) {
                DataElement r;
                symbolrecord(r, e);
                put(r);
                return false;
            }
            ombrelop_ = false;
            commenttext_.clear();
            cond_ = C_COMMENT;
            return false;
        }
        case R_END: {
            in_.consume(len);
            // The closing text, without its newline, becomes the closing of any definition the
            // sentence forcibly finishes.
            std::string closing = text;
            if (!closing.empty() && closing.back() == '\n') closing.pop_back();
            endsentence(closing, false);
            return true;
        }
        case R_KEYWORD:
            in_.consume(len);
            keywordaction(kw, text);
            return false;
        case R_PREFIXED:
            in_.consume(len);
            // "%" makes a label. Any other prefix is passed on separately, with the rest of the
            // token as the name.
            if (text[0] == '%') label(text);
            else prefixed(text[0], text.substr(1), false);
            return false;
        case R_LOCAL:
            in_.consume(len);
            local(text.substr(1), false);
            return false;
        case R_QUOTED: {
            in_.consume(len);
            std::string name = text.substr(1);
            // The quoted name loses its first byte and a trailing 0x03 byte. If what is left
            // begins with "_", "$" or ".", it is handled as a prefixed name.
            if (!name.empty() && name.back() == 0x03) name.pop_back();
            char p = name.empty() ? 0 : name[0];
            if (p == '_' || p == '$' || p == '.') prefixed(p, name.substr(1), false);
            else plainname(name, false);
            return false;
        }
        case R_AT:
            in_.consume(len);
            // "@" makes the next token an address, read in condition C_ADDRESS.
            cond_ = C_ADDRESS;
            return false;
        case R_BLANK:
            in_.consume(1);
            // In mode 0 a newline is only a blank. In mode 1 it always ends the sentence. In mode
            // 2 it ends the sentence only on an Inspect line, and ENDPROCESS is written only while
            // stepping is still set.
            if (c0 == '\n') {
                if (mode_ == 1) {
                    endsentence("", false);
                    return true;
                }
                // The Inspect prompt's line ends with its newline, also after RUN
                // cleared `stepping` (nothing of the line runs then, so no
                // ENDPROCESS; and no full stop is waited for).
                if (mode_ == 2 && (stepping || inspectline_)) {
                    endsentence("", stepping != 0);
                    return true;
                }
            }
            return false;
        case R_NAME:
            name_.clear();
            name_.push_back(static_cast<char>(c0));
            in_.consume(1);
            cond_ = C_NAME;
            return false;
        case R_NONE: break;
    }
    return false;
}

// The condition after "@". It tries a prefixed name, a local number and a quoted name, each taken
// as an address. A "%" label becomes an RK_LABEL record flagged ISADDRESS that shares the table
// entry's name and value. Any other byte starts a plain address name, read in C_ADDRESSNAME.
void Translator::stepaddress() {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        // Nothing is consumed, so stepsentence sees the end and ends the sentence.
        return;  // the end of the input is met in condition 0
    }
    size_t n = prefixedname(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        cond_ = C_SENTENCE;
        if (text[0] == '%') {
            // The open definition, or the sentence, gets its own table before the label is
            // entered. No record is written when the entry or its value is missing.
            ownpush();
            HashTable* t = current_->table;
            HashEntry* e = enterin(t, text.c_str());
            if (!e || !e->value) return;
            DataElement r;
            zero(&r);
            r.rank = RK_LABEL;
            r.flags = ISADDRESS;
            r.name = e->name;
            increment(r.name);
            r.arguments = 1;
            // count is the byte length of the entry's name. The record's name and data are both
            // shared with the entry, so each is passed to increment.
            r.count = static_cast<uint32_t>(std::strlen(e->name));
            r.data = reinterpret_cast<Cell*>(e->value);
            increment(r.data);
            put(r);
        } else {
            prefixed(text[0], text.substr(1), true);
        }
        return;
    }
    n = localnumber(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        cond_ = C_SENTENCE;
        local(text.substr(1), true);
        return;
    }
    n = quotedname(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        cond_ = C_SENTENCE;
        std::string name = text.substr(1);
        if (!name.empty() && name.back() == 0x03) name.pop_back();
        char p = name.empty() ? 0 : name[0];
        if (p == '_' || p == '$' || p == '.') prefixed(p, name.substr(1), true);
        else plainname(name, true);
        return;
    }
    // A newline after "@" is echoed and the condition stays, so the address may follow on the next
    // line.
    if (c0 == '\n') {
        std::fputc('\n', stdout);
        in_.consume(1);
        return;
    }
    name_.clear();
    name_.push_back(static_cast<char>(c0));
    in_.consume(1);
    cond_ = C_ADDRESSNAME;
}

// Reads a plain name up to a blank, ".", ";" or the end of the input. Outside an address, "!" also
// ends it. The bytes `"`, "(", ")" and "|" are echoed and left out of the name: "AB(C" gives the
// name "ABC" and echoes "(".
void Translator::stepname(bool address) {
    for (;;) {
        int c = at(0);
        if (c < 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '.' || c == ';' ||
            (c == '!' && !address)) {
            break;
        }
        in_.consume(1);
        if (c == '"' || c == '(' || c == ')' || c == '|') {
            std::fputc(c, stdout);
            continue;
        }
        name_.push_back(static_cast<char>(c));
    }
    cond_ = C_SENTENCE;
    // name_ is cleared after the move, so the next name starts empty whatever a moved-from string
    // holds.
    std::string name = std::move(name_);
    name_.clear();
    plainname(name, address);
}

// Reads comment bytes up to a closing `"`, even when the comment opened with the other opening
// byte. The end of the input abandons the comment as ended open.
void Translator::stepcomment() {
    for (;;) {
        int c = at(0);
        if (c < 0) {
            abandonedbyend();
            return;
        }
        in_.consume(1);
        if (c == '"') break;
        commenttext_.push_back(static_cast<char>(c));
        // When POLLCELLS is a power of two, this polls for a held interrupt once every POLLCELLS
        // bytes of the comment.
        if ((commenttext_.size() & (POLLCELLS - 1)) == 0) pollheld();  // a comment may be long
    }
    cond_ = C_SENTENCE;
    std::string text = std::move(commenttext_);
    commenttext_.clear();
    comment(text);
}

// The condition after a WRAP keyword. Blanks are skipped and newlines echoed. "MASK" followed by a
// byte that cannot continue a name writes MASK with the waiting edge mode as operand, named after
// the WRAP text plus " MASK". Any other byte raises 982. At the end of the input wrapname_ is left
// for endofinput to release.
void Translator::stepwrap() {
    int c0 = at(0);
    if (c0 < 0) {
        cond_ = C_SENTENCE;
        return;
    }
    if (c0 == 'M' && at(1) == 'A' && at(2) == 'S' && at(3) == 'K' && trailok(at(4))) {
        in_.consume(4);
        cond_ = C_SENTENCE;
        DataElement* written = nullptr;
        // Ownership of the name moves to modname, so that every path, including a throw from oper
        // or stringcat, releases it exactly once.
        char* modname = wrapname_;
        wrapname_ = nullptr;
        int builtin;
        try {
            builtin = oper("MASK", op::MASK, &written);
        } catch (...) {
            release(modname);
            throw;
        }
        // oper returns 0 when a defined name "MASK" was written as a VARIABLE. That record keeps
        // its operand and name.
        if (builtin && written) {
            written->operand = wrapoperand_;
            char* full = nullptr;
            try {
                full = stringcat(modname, " MASK");
            } catch (...) {
                release(modname);
                throw;
            }
            release(written->name);
            written->name = full;
        }
        release(modname);
        return;
    }
    if (c0 == ' ' || c0 == '\t' || c0 == '\r') {
        in_.consume(1);
        return;
    }
    if (c0 == '\n') {
        std::fputc('\n', stdout);
        in_.consume(1);
        return;
    }
    in_.consume(1);
    if (wrapname_) release(wrapname_);
    wrapname_ = nullptr;
    cond_ = C_SENTENCE;
    exception(982);
}

// The condition inside a string literal. A doubled quote is one quote cell, so 'It''s' gives I, t,
// ', s. A closing quote followed by optional blanks (newlines included) and "[" ends the string
// and starts its shape. A binary character token becomes one cell. A `"` is echoed and dropped,
// and every other byte becomes one KASCII cell.
void Translator::stepstring() {
    int c0 = at(0);
    if (c0 < 0) {
        abandonedbyend();
        return;
    }
    if (c0 == '\'') {
        if (at(1) == '\'') {
            in_.consume(2);
            Cell c;
            putcell(c, KASCII, 0, 0, 0, '\'', 0, 0);
            append(c);
            return;
        }
        size_t b = 1;
        while (isblank4(at(b))) ++b;
        if (at(b) == '[') {
            in_.consume(b + 1);
            Literal& f = lits_.back();
            f.shaped = true;
            finishstring(f);
            // A string opened in condition 0 is the only open literal, so its shape is outer.
            // Inside an array the shape is inner.
            cond_ = lits_.size() == 1 ? C_OUTERSHAPE : C_INNERSHAPE;
            return;
        }
        in_.consume(1);
        finishstring(lits_.back());
        completeframe();
        return;
    }
    size_t n = binarychar(0);
    if (n) {
        Cell c = binarycharcell(n);
        in_.consume(n);
        append(c);
        return;
    }
    in_.consume(1);
    if (c0 == '"') {
        std::fputc(c0, stdout);
        return;
    }
    Cell c;
    putcell(c, KASCII, 0, 0, 0, c0, 0, 0);
    append(c);
}

// The condition inside an array literal, by the same longest-match rule as condition 0. A polar
// hypercomplex number is not offered here, and named constants are read in their literal form.
void Translator::steparray() {
    int c0 = at(0);
    if (c0 < 0) {
        abandonedbyend();
        return;
    }
    enum Rule { R_NONE, R_BINARY, R_NUMBER, R_HYPER, R_STRING, R_OPEN, R_CLOSE, R_CONSTANT, R_BLANK };
    Rule rule = R_NONE;
    size_t len = 0;
    auto offer = [&](Rule r, size_t n) {
        if (n > len) {
            len = n;
            rule = r;
        }
    };
    offer(R_BINARY, binary(0));
    bool isint = false;
    offer(R_NUMBER, number(0, &isint));
    Hyper h;
    offer(R_HYPER, hyper(0, false, &h));
    if (c0 == '\'') offer(R_STRING, 1);
    if (c0 == '(') offer(R_OPEN, 1);
    // ")", an optional backquote, blanks, then "[" or "[]".
    bool backquote = false, shape = false, emptyshape = false;
    // The closing forms, with their lengths: ")" is 1, ")`" is 2, ") [" is consumed up to "[" and
    // its shape follows, and ")[]" is 3 and needs no shape.
    if (c0 == ')') {
        size_t j = 1;
        if (at(1) == '`') {
            backquote = true;
            j = 2;
        }
        size_t b = j;
        while (isblank4(at(b))) ++b;
        if (at(b) == '[') {
            if (at(b + 1) == ']') {
                emptyshape = true;
                offer(R_CLOSE, b + 2);
            } else {
                shape = true;
                offer(R_CLOSE, b + 1);
            }
        } else {
            offer(R_CLOSE, j);
        }
    }
    bool neg = false;
    size_t cl = 0;
    const lit::NamedConstant* nc = namedconstant(0, true, &neg, &cl);
    offer(R_CONSTANT, cl);
    if (isblank4(c0)) offer(R_BLANK, 1);

    switch (rule) {
        case R_NONE:
            std::fputc(c0, stdout);
            in_.consume(1);
            return;
        case R_BINARY: {
            Cell c = binarycell(len, true);
            in_.consume(len);
            append(c);
            return;
        }
        case R_NUMBER: {
            Cell c = numbercell(len, isint);
            in_.consume(len);
            append(c);
            return;
        }
        case R_HYPER: {
            Cell c = hypercell(h);
            in_.consume(len);
            // An octonion cell owns a block at value.p[0]. It is released here when append throws
            // or does not keep the cell.
            double* o = c.kind == KOCTONION ? static_cast<double*>(c.value.p[0]) : nullptr;
            bool added;
            try {
                added = append(c);
            } catch (...) {
                release(o);
                throw;
            }
            if (!added) release(o);
            return;
        }
        case R_STRING:
            in_.consume(1);
            // When openconstruct refuses, the opening token is consumed anyway and nothing is
            // opened.
            if (!openconstruct()) return;
            openliteral(true, false);
            cond_ = C_STRING;
            return;
        case R_OPEN:
            in_.consume(1);
            if (!openconstruct()) return;
            openliteral(false, false);
            return;
        case R_CONSTANT: {
            std::string text = in_.text(len);
            in_.consume(len);
            Cell c;
            lit::namedcell(&c, nc, neg, text.c_str());
            append(c);
            return;
        }
        case R_BLANK:
            in_.consume(1);
            return;
        case R_CLOSE: {
            bool outer = outerframe();
            // After an outer literal the backquote starts the next token.
            in_.consume(backquote && outer && !shape && !emptyshape ? 1 : len);
            finisharray(lits_.back());
            // ")[]" closes the literal as ")" does; the record keeps the mark bit 5.
            if (emptyshape) lits_.back().rec.flags |= INOUT;
            if (shape) {
                lits_.back().shaped = true;
                cond_ = outer ? C_OUTERSHAPE : C_INNERSHAPE;
                return;
            }
            completeframe();
            return;
        }
    }
}

// Reads the shape's integer lengths up to "]". Each length is read as a real and must be integral;
// otherwise 1100 is raised. "]" applies the shape. Blanks are skipped silently only in an outer
// shape, and every other byte is echoed.
void Translator::stepshape(bool outer) {
    int c0 = at(0);
    if (c0 < 0) {
        abandonedbyend();
        return;
    }
    size_t n = integer(0);
    if (n) {
        std::string text = in_.text(n);
        in_.consume(n);
        double v = lit::realvalue(text.data(), text.size());
        int64_t length;
        if (!lit::integervalue(v, &length)) exception(1100);
        else lits_.back().lengths.push_back(length);
        return;
    }
    in_.consume(1);
    if (c0 == ']') {
        applyshape();
        return;
    }
    if (outer && isblank4(c0)) return;
    std::fputc(c0, stdout);
}

}  // namespace translation
