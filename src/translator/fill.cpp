// The translator: programme text to programme records.
//
// A hand-written longest-match scanner with ten start conditions. Each rule of
// a condition is a small matcher that looks at the bytes after the token start
// one at a time and asks for the next byte only while the rule could still
// match a longer text, so the input is read exactly as far as the longest match
// needs (the rest of a stream or string stays there for the next translation).
// Among rules that match equally long, the one listed first wins.
#include "fill_internal.h"

namespace translation {

int Translator::run() {
    for (;;) {
        try {
            for (;;) {
                pollheld();
                switch (cond_) {
                    case C_SENTENCE:
                        if (stepsentence()) {
                            if (dropped_) throw Abandon{};  // nothing of it runs
                            return endslot_ + 1;
                        }
                        break;
                    case C_ADDRESS: stepaddress(); break;
                    case C_ARRAY: steparray(); break;
                    case C_OUTERSHAPE: stepshape(true); break;
                    case C_INNERSHAPE: stepshape(false); break;
                    case C_STRING: stepstring(); break;
                    case C_COMMENT: stepcomment(); break;
                    case C_WRAP: stepwrap(); break;
                    case C_NAME: stepname(false); break;
                    case C_ADDRESSNAME: stepname(true); break;
                }
            }
        } catch (const std::bad_alloc&) {
            exception(27);
            outofstorage();
        } catch (const Unwind& u) {
            // An interrupt that ended an allocation's wait (reported where
            // it failed) abandons the translation as a held one does.
            if (interruptcode(u.code)) {
                stopped_ = true;
                throw Abandon{};
            }
            if (u.code != 27) throw;
            outofstorage();  // reported where it failed
        }
    }
}

// An allocation failed while the sentence was translated (reported): the
// sentence is dropped, and what it had built is released at once, records
// and the cells of its open literals, so that the rest of it can be read to
// its end as written (keeping no more cells). Should another allocation fail
// even so, the translation is abandoned there.
void Translator::outofstorage() {
    if (failed_) throw Abandon{};
    failed_ = true;
    dropped_ = true;
    for (Literal& f : lits_) {
        dereferencepoint(&f.rec);
        openrecord(f);
    }
    for (Definition& d : defs_) {
        for (int i = 1; i < d.pos; ++i) {
            dereferencepoint(d.body + i);
            zero(d.body + i);
        }
        d.pos = 1;
        d.texts.clear();
    }
    for (int i = 0; i < toppos_; ++i) {
        dereferencepoint(storage_ + i);
        zero(storage_ + i);
    }
    toppos_ = 0;
    toptexts_.clear();
}

// Releases everything of an abandoned translation: nothing of it runs.
void Translator::abandon() {
    releaseframes();
    if (wrapname_) release(wrapname_);
    wrapname_ = nullptr;
    while (!defs_.empty()) {
        Definition& d = defs_.back();
        dereferencepoint(&d.header);
        if (d.own) releaseownlink(d.own);
        defs_.pop_back();
    }
    for (int i = 0; i < toppos_; ++i) dereferencepoint(storage_ + i);
    toppos_ = 0;
    toptexts_.clear();
    zero(storage_);
    current_ = fillscope_;
    if (topown_) releaseownlink(topown_);
    topown_ = nullptr;
    // What follows on the line is not read as a sentence of its own, as the
    // terminal drops what was typed ahead of an interrupt.
    if (stopped_ && in_.atprompt()) in_.droprestofline();
}

}  // namespace translation

using translation::Abandon;
using translation::Translator;

thread_local bool fillendedopen = false;

int fill(DataElement* storage, Scope* scope, DataElement* quads, FILE* stream, const char** cursor, int mode,
         void** texts) {
    fillendedopen = false;
    if (texts) *texts = nullptr;
    if (!storage || !scope) return 0;
    try {
        collectscopes(scope);
    } catch (const std::bad_alloc&) {
        // Nothing was freed; the next translation tries again.
        exception(27);
    }
    const char* text = cursor ? (*cursor ? *cursor : "") : nullptr;
    Translator t(storage, scope, quads, cursor ? nullptr : stream, text, mode);
    int n;
    try {
        n = t.run();
    } catch (const Abandon&) {
        t.abandon();
        return 0;
    } catch (const Unwind&) {
        t.abandon();
        return 0;
    }
    if (texts) {
        try {
            *texts = t.sentencetexts();
        } catch (const Unwind&) {
            t.abandon();  // no room for them: reported, and nothing of it runs
            return 0;
        }
    }
    if (cursor) *cursor = t.cursor();
    t.finish();
    fillendedopen = t.endedopen();
    return n;
}
