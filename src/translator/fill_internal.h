// The translator's own parts, shared by its files (fill*.cpp): the input,
// the open constructs and the Translator with its scanner, start conditions,
// record writers, literal builders and definitions. Internal to the translator.
#pragma once
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../runtime/exception.h"
#include "../runtime/literaltexts.h"
#include "../runtime/numbers.h"
#include "../runtime/opcodes.h"
#include "../runtime/refderef.h"
#include "../structural/structural.h"
#include "literals.h"
#include "symtab.h"
#include "vocabulary.h"
#include "fill.h"

namespace translation {

constexpr int RETURNSTACK = 16584;   // open constructs, entry 0 included
constexpr int LIMIT = 1023;          // write limit of a programme and of a body
constexpr int BODYRECORDS = 1025;    // header copy, 1,022 code records, FUNCTIONEND, END
constexpr int VARSTACK = 512;

enum Cond {
    C_SENTENCE,
    C_ADDRESS,
    C_ARRAY,
    C_OUTERSHAPE,
    C_INNERSHAPE,
    C_STRING,
    C_COMMENT,
    C_WRAP,
    C_NAME,
    C_ADDRESSNAME,
};

// BREAK: abandons the translation.
struct Abandon {};

inline bool isletter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool isdigit_(int c) { return c >= '0' && c <= '9'; }
inline bool isident(int c) { return isletter(c) || isdigit_(c) || c == '_'; }
inline bool isblank4(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool isbinarydigit(int c) { return c == '0' || c == '1' || c == '|'; }
// The byte after a keyword: not a letter, digit or "_" (the end of the input counts as such a byte).
inline bool trailok(int c) { return !isident(c); }

inline void zero(DataElement* e) { std::memset(static_cast<void*>(e), 0, sizeof *e); }

// ---------------------------------------------------------------------------
// The input: one byte at a time from a string or a stream. A NUL byte or the
// end of the stream ends it for good.

class Input {
public:
    // The look-ahead buffer is the one the last translation on this thread
    // left (unless that one grew large): a file read sentence by sentence
    // does not grow a new one for every sentence. At the prompt (prompt set)
    // an interrupt that comes while the stream waits for a new line is
    // dropped.
    Input(FILE* stream, const char* text, bool prompt)
        : stream_(prompt ? nullptr : stream), prompt_(prompt ? stream : nullptr), text_(text) {
        buf_.swap(spare());
    }
    ~Input() {
        if (buf_.capacity() > 65536) return;
        buf_.clear();
        spare().swap(buf_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Byte k after the current position, -1 past the end of the input.
    int at(size_t k) {
        while (buf_.size() <= pos_ + k) {
            int c = next();
            if (c < 0) return -1;
            // No room to grow it: the translation is abandoned with 27, as
            // for any other storage it cannot have.
            buf_.push_back(static_cast<unsigned char>(c));
        }
        return buf_[pos_ + k];
    }
    void consume(size_t n) {
        pos_ += n;
        if (pos_ == buf_.size()) {
            buf_.clear();
            pos_ = 0;
        } else if (pos_ >= 65536) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(pos_));
            pos_ = 0;
        }
    }
    std::string text(size_t n) {
        at(n ? n - 1 : 0);
        size_t avail = buf_.size() - pos_;
        if (n > avail) n = avail;
        return std::string(reinterpret_cast<const char*>(buf_.data() + pos_), n);
    }
    const char* cursor() const { return text_; }
    bool atprompt() const { return prompt_ != nullptr; }
    // At the prompt: drops the rest of the line, up to its newline among the
    // bytes read ahead or else in the stream (nothing more when the newline
    // was the last byte read: the next line is not waited for).
    void droprestofline() {
        for (size_t i = pos_; i < buf_.size(); ++i)
            if (buf_[i] == '\n') {
                consume(i + 1 - pos_);
                return;
            }
        consume(buf_.size() - pos_);
        if (ended_ || !prompt_ || linestart_) return;
        for (int c; (c = streambyte(prompt_)) != EOF && c != '\n';) {
        }
        linestart_ = true;
    }

private:
    int next() {
        if (ended_) return -1;
        int c;
        if (text_) {
            c = static_cast<unsigned char>(*text_);
            if (c == 0) {
                ended_ = true;
                return -1;
            }
            ++text_;
        } else if (stream_) {
            c = streambyte(stream_);
            if (c == EOF || c == 0) {
                ended_ = true;
                return -1;
            }
        } else if (prompt_) {
            c = streambyte(prompt_);
            if (linestart_) interrupt_pending.store(0);  // it came while the stream waited
            linestart_ = c == '\n';
            if (c == EOF || c == 0) {
                ended_ = true;
                return -1;
            }
        } else {
            ended_ = true;
            return -1;
        }
        return c;
    }

    // The stream's next byte. A read cut short by a signal is no end of the
    // input: it is read again.
    static int streambyte(FILE* stream) {
        for (;;) {
            // The translator is the stream's only reader while it runs.
            const int c = getc_unlocked(stream);
            if (c != EOF || !ferror_unlocked(stream) || errno != EINTR) [[likely]]
                return c;
            clearerr_unlocked(stream);
        }
    }

    static std::vector<unsigned char>& spare() {
        thread_local std::vector<unsigned char> kept;
        return kept;
    }

    FILE* stream_;
    FILE* prompt_;  // the stream instead at the prompt
    const char* text_;
    bool linestart_ = true;  // the next byte of the prompt's stream begins a line
    bool ended_ = false;
    std::vector<unsigned char> buf_;
    size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// Open constructs.

struct Definition {
    DataElement header;   // the FUNCTION record, written into the enclosing storage at its close
    DataElement* body;    // the FunctionBody
    int capacity;         // records allocated in the body
    int pos;              // write position in the body
    int savedvars;        // `funcvars` when the definition opened
    Scope* scope;         // the scope in force when it opened
    Scope* own;           // its own link (the creation count held), or null
    LiteralTextList texts;  // the texts of its polar literals, by record
};

struct Literal {
    DataElement rec;      // the record being built
    uint32_t capacity = 0;
    bool string = false;
    bool enclosed = false;   // the scalar of the backquote form
    bool shaped = false;     // its shape is being read
    std::vector<int64_t> lengths;
};

// A hypercomplex token.
struct Hyper {
    size_t len = 0;
    bool polar = false;
    bool hash = false, rad = false, deg = false;
    int ncomp = 0;
    size_t start[8], size[8];  // the number text of each component, by component index
    bool present[8];
    int top = 0;               // highest component index written
};

// ---------------------------------------------------------------------------

class Translator {
public:
    Translator(DataElement* storage, Scope* scope, DataElement* quads, FILE* stream, const char* text, int mode)
        : in_(stream, text, holdinginterrupts.load() == HOLDPROMPT), storage_(storage), fillscope_(scope),
          current_(scope), mode_(mode), inspectline_(mode == 2 && stepping) {
        (void)quads;  // the translation reads no system variable
    }

    int run();       // translates until the sentence ends; returns the records written (END included)
    // The texts of the sentence's own polar literals (those outside its
    // definitions), handed over as a block of texts (literaltexts.h), or null.
    void* sentencetexts() { return toptexts_.block(); }
    // Releases everything written: nothing of the sentence runs. At the
    // prompt, a sentence abandoned for an interrupt goes with the rest of
    // its line.
    void abandon();
    // Gives the sentence's own link (if any) to the records that refer to it.
    void finish() {
        if (topown_) releaseownlink(topown_);
        topown_ = nullptr;
    }
    const char* cursor() const { return in_.cursor(); }
    // The input ended inside an array literal (or its shape), a string or a
    // comment, which was abandoned.
    bool endedopen() const { return endedopen_; }

private:
    // The scanner.
    int at(size_t k) { return in_.at(k); }
    size_t digits(size_t k) {
        size_t n = 0;
        while (isdigit_(at(k + n))) ++n;
        return n;
    }
    size_t realexponent(size_t f);
    size_t number(size_t k, bool* isint);
    size_t integer(size_t k);
    size_t hyper(size_t k, bool polarallowed, Hyper* h);
    size_t binary(size_t k);
    size_t binarychar(size_t k);
    size_t pattern(const char* p, size_t k);
    const vocab::Entry* keyword(size_t* len);
    const lit::NamedConstant* namedconstant(size_t k, bool inliteral, bool* neg, size_t* len);
    size_t prefixedname(size_t k);
    size_t localnumber(size_t k);
    size_t quotedname(size_t k);

    // A held interrupt abandons the translation at once.
    void pollheld() {
        if (interrupt_pending.load(std::memory_order_relaxed) != 0 && holdinginterrupts.load() != 0) [[unlikely]] {
            stopped_ = true;
            throw Abandon{};
        }
    }
    void outofstorage();
    bool stepsentence();
    // The end of the input met inside an open array literal, shape, string or
    // comment: back to condition 0, where the end of the input is met.
    void abandonedbyend() {
        cond_ = C_SENTENCE;
        endedopen_ = true;
    }
    void stepaddress();
    void steparray();
    void stepshape(bool outer);
    void stepstring();
    void stepcomment();
    void stepwrap();
    void stepname(bool address);

    // Writing records.
    DataElement* base() { return defs_.empty() ? storage_ : defs_.back().body; }
    int& wpos() { return defs_.empty() ? toppos_ : defs_.back().pos; }
    // Moves r to the write position; past LIMIT: 807, r released, null. r is
    // released as well when a body cannot grow for it.
    DataElement* put(DataElement& r);
    DataElement* recordbefore();       // the record written last in the open body or programme, or null
    void growbody(Definition& d, int need);  // room for need more records in a definition's body
    // An OPERATOR record for a keyword, or a VARIABLE record when a name of that
    // text is defined (not after "::"); returns 0 for the latter.
    int oper(const std::string& text, uint16_t opcode, DataElement** written);
    void operatorrecord(DataElement& r, const std::string& text, uint16_t opcode);
    void symbolrecord(DataElement& r, HashEntry* e);  // a VARIABLE record bound to a table entry
    void mark(uint32_t flag) {
        if (!defs_.empty()) defs_.back().header.flags |= flag;
    }
    void varpush(uint8_t b);  // notes a name reference for ASSIGN and SET: 1 a global change, 0 not
    // Gives the open definition (or the sentence) its own table, once.
    void ownpush();

    // Actions.
    void endsentence(const std::string& closing, bool endprocess);
    void endofinput();
    void keywordaction(const vocab::Entry* k, const std::string& text);
    void form(uint16_t opcode, const std::string& text);
    void modifier(bool yes, const std::string& text);
    void opendefinition(const vocab::Entry* k, const std::string& text);
    void closedefinition(const std::string& closing);
    DataElement* scalarliteral(const Cell& c);  // the record written, or null
    // Keeps the text of the polar literal just written as the record at slot.
    void keeptext(const DataElement* slot, const std::string& text);
    Cell numbercell(size_t len, bool isint);
    Cell hypercell(const Hyper& h);
    Cell binarycell(size_t len, bool inliteral);
    Cell binarycharcell(size_t len);
    void namedconstantrecord(const lit::NamedConstant* k, bool neg, const std::string& text);
    void plainname(const std::string& name, bool address);
    void prefixed(char prefix, const std::string& name, bool address);
    void local(const std::string& text, bool address);
    void label(const std::string& name);
    void comment(const std::string& text);

    // Literals.
    bool openconstruct();
    void openliteral(bool string, bool enclosed);
    static void openrecord(Literal& f);  // the literal's record as it opens: no cells yet
    bool append(const Cell& c);  // false: not kept (807, or a dropped sentence); the caller releases what c owns
    void appendsub(DataElement& child, bool literal);
    // A non-empty literal's vector shape, its cells trimmed to their count.
    void vectorshape(Literal& f);
    void finisharray(Literal& f);
    void finishstring(Literal& f);
    void applyshape();
    void completeframe();
    bool outerframe() const { return lits_.size() == 1 || (lits_.size() == 2 && lits_[0].enclosed); }
    void releaseframes();

    Input in_;
    DataElement* storage_;
    Scope* fillscope_;  // the scope the translation started in
    Scope* current_;    // the innermost scope now
    Scope* topown_ = nullptr;  // the sentence's own link, or null
    int mode_;
    // A line of the Inspect prompt (mode 2, stepping set at its start): it
    // ends with its newline even when RUN typed in it cleared stepping.
    bool inspectline_;
    Cond cond_ = C_SENTENCE;
    int toppos_ = 0;  // write position in storage_
    int funcvars_ = 0;  // local variables of the innermost open definition
    bool ombrelop_ = false;  // after "::": the next keyword is the instruction even when a name says otherwise
    uint8_t varstack_[VARSTACK];  // name references waiting for ASSIGN or SET (see varpush)
    int varsp_ = 0;
    std::vector<Definition> defs_;
    std::vector<Literal> lits_;
    LiteralTextList toptexts_;  // the texts of the sentence's own polar literals
    // MASK's edge mode waiting for MASK (condition 7).
    uint16_t wrapoperand_ = 0;
    char* wrapname_ = nullptr;
    std::string commenttext_;  // the comment being read
    std::string name_;         // the name being read (C_NAME, C_ADDRESSNAME)
    int endslot_ = -1;         // the END record's slot once the sentence has ended
    bool endedopen_ = false;   // see endedopen()
    // The sentence is dropped: an interrupt stopped the fill of a literal, or
    // an allocation failed. It is read to its end, no more literals are
    // filled, and nothing of it runs.
    bool dropped_ = false;
    bool failed_ = false;  // an allocation has failed
    bool stopped_ = false;  // a held interrupt abandoned the translation
};

}  // namespace translation
