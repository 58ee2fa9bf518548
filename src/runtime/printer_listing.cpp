// The listings of programme records: the descriptive lines (display form at
// the outer level) and the re-readable text of names, labels, instructions
// and function bodies.
#include "exception.h"
#include "literaltexts.h"
#include "opcodes.h"
#include "printer.h"
#include "printer_internal.h"

namespace printing {
namespace {

// A record's token text: its name, or the instruction's name when it has none.
const char* tokentext(const DataElement* e) {
    return e->name ? e->name : instrname(e->opcode);
}

// Gives an empty string for a nameless record, so the printf calls that take it never receive
// null.
const char* nameof(const DataElement* e) { return e->name ? e->name : ""; }

// A polar literal of a body, as the record that disass would write: the
// text it was written in (which reads back as the same stored numbers),
// then its condition.
void printkeptliteral(FILE* s, const DataElement* e, const char* text, size_t length, int depth) {
    // Nesting beyond MAXPRINTNESTING flushes the stream before raising error 806, so the text
    // already written reaches it before the jump leaves this call.
    if (depth > MAXPRINTNESTING) {
        std::fflush(s);
        exceptionjump(806);
    }
    // The kept text is written with its stored length rather than up to a terminator, after a
    // separating space; its suffixes then follow in full form.
    std::fputc(' ', s);
    std::fwrite(text, 1, length, s);
    printsuffixes(s, e, depth, true);
    std::fflush(s);
}

// The function listing of a FUNCTION record, in either mode.
void printfunction(FILE* s, DataElement* e, int depth) {
    std::fputc('\n', s);
    indent(s, depth);
    // With a negative argument count no header is written, just the name, or " :" when the record
    // has none.
    if (e->arguments < 0) {
        if (e->name) std::fprintf(s, " %s", e->name);
        else std::fputs(" :", s);
    } else {
        // VARS is written only for a nonzero count of locals; then comes the arity keyword, e.g.
        // arguments 2 gives " DYADIC" and 5 gives " ARGS 5 FUNCTION".
        if (e->locals) std::fprintf(s, " VARS %d", static_cast<int>(e->locals));
        switch (e->arguments) {
            case 0: std::fputs(" NILADIC", s); break;
            case 1: std::fputs(" MONADIC", s); break;
            case 2: std::fputs(" DYADIC", s); break;
            case 3: std::fputs(" TRIADIC", s); break;
            // The header keyword FUNCTION is needed for the text to read back.
            default: std::fprintf(s, " ARGS %d FUNCTION", static_cast<int>(e->arguments)); break;
        }
        // The header ends its own line, and the body starts on a new line one level deeper.
        std::fputc('\n', s);
        indent(s, depth + 1);
    }
    DataElement* body = static_cast<DataElement*>(e->body);
    if (body) {
        KeptTexts texts(literaltextsof(body));
        // The body's first element is skipped, and the walk stops at the first record whose flags
        // are zero, so the body must end with such a record.
        for (DataElement* r = body + 1; r->flags != 0; ++r) {
            // Each record is handed to the printers as a local copy, not as the body's own
            // element.
            DataElement copy = *r;
            size_t length = 0;
            // The kept text is looked up by the record's index in the body, counting from the
            // body's first element; a null result means none was kept, and the record is
            // disassembled instead.
            const char* text = texts.literal(static_cast<uint32_t>(r - body), r, &length);
            if (text) printkeptliteral(s, &copy, text, length, depth + 1);
            else disass(s, "", &copy, depth + 1, 1);
        }
    }
    // The listing closes on a new line indented at the record's own depth, after OPERATOR when the
    // record is flagged ISOPERATOR.
    if (e->flags & ISOPERATOR) std::fputs(" OPERATOR", s);
    std::fputc('\n', s);
    indent(s, depth);
}

// The local's number held by a LOCAL VARIABLE or LOCAL ADDRESS record.
long localnumber(const DataElement* e) {
    const Cell* c = static_cast<const Cell*>(e->datap);
    // A missing cell yields -1, which printrecord shows as &0 after adding one.
    return c ? static_cast<long>(c->value.i[0]) : -1;
}

void printvariable(FILE* s, DataElement* e, int depth, bool descriptive) {
    const char* what = e->rank == RK_ADDRESS ? " ADDRESS:\t" : " VARIABLE:\t";
    bool address = e->rank == RK_ADDRESS;
    const char* global = (e->flags & ISOPERATOR) ? " . GLOBAL" : " .";
    const char* name = nameof(e);
    const char* prefix = "";  // the name's scope sign
    // Only the scopes SAIG, SAIL and SLIL get a sign before the name; any other scope prints the
    // bare name.
    switch (e->scope) {
        case op::SAIG: prefix = "_"; break;
        case op::SAIL: prefix = "$"; break;
        case op::SLIL: prefix = "."; break;
        default: break;
    }
    if (descriptive) {
        switch (e->scope) {
            case op::SGIG: std::fprintf(s, "%s%s%s", global, what, name); break;
            case op::SAIG: std::fprintf(s, " . SAIG%s%s%s_%s", global, what, address ? "" : " ", name); break;
            case op::SAIL: std::fprintf(s, " . SAIL%s%s$%s", what, address ? "" : " ", name); break;
            case op::SLIL: std::fprintf(s, " . LOCAL%s%s.%s", what, address ? "" : " ", name); break;
            default: std::fprintf(s, "%s%s", what, name); break;
        }
        return;
    }
    // In re-readable form an address stays inline as @, sign and name, e.g. @$x for an SAIL
    // address x, while a variable starts a new indented line.
    if (address) {
        std::fprintf(s, " @%s%s", prefix, name);
        return;
    }
    std::fputc('\n', s);
    indent(s, depth);
    if (*prefix) std::fprintf(s, " %s%s", prefix, name);
    else std::fputs(name, s);
}

void printoperator(FILE* s, DataElement* e, int depth, bool descriptive) {
    const char* text = tokentext(e);
    unsigned code = e->opcode;
    // PRINT is the only operator whose descriptive line ends in a newline.
    if (code == op::PRINT) {
        if (descriptive) std::fprintf(s, " . OPERATOR:\t\t%s\n", text);
        else std::fprintf(s, " %s", text);
    } else if (code == op::OUTERPRODUCT || (code >= op::SCAN && code <= op::REDUCENWISELASTAXIS)) {
        // Outer product and the range SCAN to REDUCENWISELASTAXIS describe two operators: the
        // operand's instruction first, then the record's own token.
        if (descriptive)
            std::fprintf(s, " . OPERATOR:\t\t%s . OPERATOR:\t\t%s", instrname(e->operand), text);
        else std::fprintf(s, " %s", text);
    } else if (code == op::JUMP || code == op::CHECK) {
        // In re-readable form JUMP and CHECK end the line, and the next one is indented at the
        // same depth.
        if (descriptive) {
            std::fprintf(s, " . OPERATOR:\t\t%s", text);
        } else {
            std::fprintf(s, " %s\n", text);
            indent(s, depth);
        }
    } else if (code == op::NOOP && e->name && e->count > 0) {
        // A local label.
        if (descriptive) {
            std::fprintf(s, " . LOCAL LABEL:\t%s", e->name);
        } else {
            // A label sits one level left of the body: a newline and a space, then the indentation
            // for depth - 1.
            std::fputs("\n ", s);
            indent(s, depth - 1);
            std::fprintf(s, " %s", e->name);
        }
    } else if (code == op::NOOP && e->name && e->operand == op::CONTEXT) {
        if (descriptive) std::fprintf(s, " . COMMENT:\t\t%s", e->name);
        else std::fprintf(s, " \"%s\"\n", e->name);
    } else if (code == op::NOOP && e->name) {
        if (descriptive) std::fprintf(s, " . OPERATOR:\t\t%s", e->name);
        else std::fprintf(s, " %s\n", e->name);
    } else if ((code == op::IF_YES || code == op::IF_NO) && e->operand != 65531) {
        // The count instruction, when nonzero, comes before the operand's instruction; a named
        // record is written by its name alone in re-readable form, and operand 65531 falls to the
        // last branch.
        if (descriptive) {
            if (e->count) std::fprintf(s, " . OPERATOR:\t\t%s %s", instrname(e->count), instrname(e->operand));
            else std::fprintf(s, " . OPERATOR:\t\t%s", instrname(e->operand));
            std::fprintf(s, " . OPERATOR:\t\t%s", text);
        } else if (e->name) {
            std::fprintf(s, " %s", e->name);
        } else {
            if (e->count) std::fprintf(s, " %s", instrname(e->count));
            std::fprintf(s, " %s", instrname(e->operand));
        }
    } else {
        if (descriptive) std::fprintf(s, " . OPERATOR:\t\t%s", text);
        else std::fprintf(s, " %s", text);
    }
}

}  // namespace

void printrecord(FILE* s, DataElement* e, int depth, bool full) {
    // Only display form at the outer level is descriptive; display at any deeper level and full
    // form both give re-readable text.
    bool descriptive = !full && depth == 0;
    switch (e->rank) {
        case RK_VARIABLE:
        case RK_ADDRESS:
            printvariable(s, e, depth, descriptive);
            break;
        case RK_LOCALVARIABLE:
            // A local's stored number is shown one higher, e.g. a stored 0 prints as &1.
            std::fprintf(s, descriptive ? " . STACK VARIABLE:\t&%ld" : " &%ld", localnumber(e) + 1);
            break;
        case RK_LOCALADDRESS:
            std::fprintf(s, descriptive ? " . STACK ADDRESS:\t&%ld" : " @&%ld", localnumber(e) + 1);
            break;
        case RK_LABEL:
            if (descriptive) {
                std::fprintf(s, " . LABEL:\t\t%s", nameof(e));
            } else {
                std::fputc('\n', s);
                indent(s, depth);
                std::fprintf(s, " @%s", nameof(e));
            }
            break;
        case RK_UNUSED:
            std::fputs(" . Unused name!\n", s);
            break;
        case RK_INVALID:
            std::fputs(" . Unused symbol!\n", s);
            break;
        case RK_FUNCTION:
            printfunction(s, e, depth);
            break;
        case RK_OPERATOR:
            printoperator(s, e, depth, descriptive);
            break;
        // Other ranks write nothing here, though the conditional modifier and the flush below
        // still apply.
        default:
            break;
    }
    // A name, address or label that runs under a condition reads back with its modifier.
    if (!descriptive && (e->flags & CONDITIONAL) && e->rank != RK_OPERATOR && e->rank != RK_FUNCTION)
        std::fputs(e->flags & YES ? " IF_YES" : " IF_NO", s);
    // Each record is flushed as soon as it is written.
    std::fflush(s);
}

}  // namespace printing
