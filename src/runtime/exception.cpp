// The error table, error reports, unwinding and signals.
#include "exception.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "printer.h"

// Set to 1 by a report of code 27 and by an interrupt's report. While it is set, a full error
// report also shows the top of the stack.
int A_Problem = 0;
// When nonzero, the interrupt report first ends the current output line with a newline on stdout.
int PrintOut = 0;
// Set to 1 by every report of a positive error code in exception. Nothing in this code clears it.
int stepping = 0;
// Set to 1 only by code 999, just before the unwinding that follows it.
int endprocess = 0;
// Counts segmentation violations reported through signalreport, which runs only on the main
// thread. The third one ends the process.
int violations = 0;

// constinit guarantees static initialization, so each thread starts with these zeroes without a
// dynamic per-thread initializer.
constinit thread_local int aplerr = 0;
// Zero marks the main thread, the only one that reports. Any other value marks a coprocessor,
// which only carries unwinding codes back to its recovery point.
constinit thread_local int thisprocessor = 0;
// While nonzero, failwith, exceptionjump, pollinterrupt, interruptwork and faultguard unwind
// without reporting. InterruptibleWork sets it for the span of a job.
constinit thread_local int deferreport = 0;
// While nonzero, a fault is not unwound by siglongjmp, since jumping out would leave the
// allocator's lock taken; the run ends instead.
constinit thread_local volatile sig_atomic_t allocator_lockheld = 0;

// The signal still to be reported, zero when none. interruptreport clears it, so an interrupt is
// reported once.
std::atomic<int> interrupt_pending{0};
// The signal that makes running work stop at its next poll. failurecode also reads it to turn an
// out-of-storage failure into the interrupt.
std::atomic<int> interrupt_stop{0};

// This thread's armed fault recovery point and the signal that used it.
static thread_local sigjmp_buf* faultjump = nullptr;
// Set by signalexception just before the siglongjmp and read by faultguard after the jump returns.
// It is volatile so that the value written in the handler is the one read after the jump.
static thread_local volatile sig_atomic_t faultsignal = 0;

// Maps a code to its message text. Any code without a case, such as 45 or 160, gets the same
// good-bye text as 999. exception passes the negated code for codes at or below zero, so a code of
// 0 prints the greeting and a code of -700 prints the warning of case 700.
const char* errors(int code) {
    switch (code) {
        case 0: return "--- Hello. (0) ---";
        case 1: return "1 - invalid argument to a monadic function.";
        case 2: return "2 - invalid argument to a dyadic function.";
        case 3: return "3 - invalid axis specification.";
        case 4: return "4 - invalid left argument to compress/expand derived function.";
        case 5: return "5 - invalid right argument to compress/expand derived function.";
        case 6: return "6 - left and right arguments to expand do not agree.";
        case 7: return "7 - rank error in the argument to transpose.";
        case 8: return "8 - length error in the argument to transpose.";
        case 9: return "9 - left argument to reshape must be of rank 0 or 1.";
        case 10: return "10 - right argument to reshape must be of rank 0 or 1.";
        case 11: return "11 - can't reshape something from nothing.";
        case 12: return "12 - index out of range.";
        case 13: return "13 - index must be an integer.";
        case 14: return "14 - too many indices for the rank of the argument.";
        case 15: return "15 - too few indices for the rank of the argument.";
        case 16: return "16 - the index origin must be 0 or 1.";
        case 17: return "17 - dyadic function arguments are not conformable.";
        case 18: return "18 - monadic function argument is not valid.";
        case 19: return "19 - arguments of different ranks can not be combined.";
        case 20: return "20 - arguments of different lengths can not be combined.";
        case 21: return "21 - argument is not a number.";
        case 22: return "22 - argument is not a character.";
        case 23: return "23 - this name has no meaning yet. Please ASSIGN or SET it first.";
        case 24: return "24 - this name is already in use.";
        case 25: return "25 - this name can not be used here.";
        case 26: return "26 - the value is too big for internal representation.";
        case 27: return "27 - out of main storage.";
        case 28: return "28 - the work area is full.";
        case 29: return "29 - the symbol table is full.";
        case 30: return "30 - the stack is empty.";
        case 31: return "31 - no match, left count and right's axis in compress/replicate.";
        case 32: return "32 - left argument to rotate must be integer.";
        case 33: return "33 - left argument to rotate does not match the axis.";
        case 34: return "34 - left argument to take must be integer.";
        case 35: return "35 - left argument to drop must be integer.";
        case 36: return "36 - invalid argument to factorial.";
        case 37: return "37 - invalid argument to gamma function.";
        case 38: return "38 - division by zero.";
        case 39: return "39 - result of the function is undefined.";
        case 40: return "40 - unsupported values to binom function.";
        case 41: return "41 - invalid argument to logarithm.";
        case 42: return "42 - arguments to deal must be positive integers.";
        case 43: return "43 - right must be <= left in deal.";
        case 44: return "44 - deal needs a scalar or one-element left argument.";
        case 46: return "46 - argument to roll must be a positive integer.";
        case 47: return "47 - argument to random must be a positive number.";
        case 48: return "48 - invalid seed for the random number generator.";
        case 49: return "49 - arguments to encode must be numbers.";
        case 50: return "50 - arguments to decode must be numbers.";
        case 51: return "51 - left argument to decode does not match the right.";
        case 52: return "52 - matrix is singular.";
        case 53: return "53 - matrix divide needs arguments of rank 2 or less.";
        case 54: return "54 - matrix inverse needs an argument of rank 2 or less.";
        case 55: return "55 - error in assign - cannot assign to non-variable.";
        case 56: return "56 - error in set - cannot set a non-variable.";
        case 57: return "57 - error in forget - the name is not known.";
        case 58: return "58 - local variable is used before it is set.";
        case 59: return "59 - function definition is not complete.";
        case 60: return "60 - function definition is nested too deeply.";
        case 61: return "61 - function header is not valid.";
        case 62: return "62 - function has too many arguments.";
        case 63: return "63 - function has too many local variables.";
        case 64: return "64 - function leaves too few results.";
        case 65: return "65 - function leaves too many results.";
        case 66: return "66 - label is not defined.";
        case 67: return "67 - label is defined twice.";
        case 68: return "68 - label can be used only inside a function.";
        case 69: return "69 - return outside of a function.";
        case 70: return "70 - yield outside of a function.";
        case 71: return "71 - array literal is not complete.";
        case 72: return "72 - array literal is nested too deeply.";
        case 73: return "73 - array literal elements are not conformable.";
        case 74: return "74 - missing scalar function/operator to the left of OUTERPRODUCT operator.";
        case 75: return "75 - only comparison / bitwise logic can be applied to character data.";
        case 76: return "76 - missing scalar function/operator to the right of INNERPRODUCT operator.";
        case 77: return "77 - missing scalar function/operator to the left of INNERPRODUCT operator.";
        case 78: return "78 - missing scalar function/operator to the left of EACH operator.";
        case 79: return "79 - missing scalar function/operator to the left of REDUCE/SCAN operator.";
        case 80: return "80 - the operator can not be applied to this function.";
        case 81: return "81 - the operator is not available for given data type.";
        case 82: return "82 - left argument to outer product is not valid.";
        case 83: return "83 - right argument to outer product is not valid.";
        case 84: return "84 - left and right arguments to inner product are not conformable.";
        case 85: return "85 - right value to circular function must be integer -7 thru 7.";
        case 86: return "86 - argument to circular function is out of its domain.";
        case 87: return "87 - left argument to power is out of its domain.";
        case 88: return "88 - right argument to power is out of its domain.";
        case 89: return "89 - logarithm of zero.";
        case 90: return "90 - logarithm to base one.";
        case 91: return "91 - residue by zero is not defined for this data type.";
        case 92: return "92 - minimum and maximum are not defined for this data type.";
        case 93: return "93 - ordering is not defined for this data type.";
        case 94: return "94 - truth values must lie between 0 and 1.";
        case 95: return "95 - logic functions need truth values.";
        case 96: return "96 - binary representation is not available for this data type.";
        case 97: return "97 - polar representation is not available for this data type.";
        case 98: return "98 - cartesian representation is not available for this data type.";
        case 99: return "99 - angle representation is not available for this data type.";
        case 100: return "100 - quaternion operation is not valid.";
        case 101: return "101 - octonion operation is not valid.";
        case 102: return "102 - complex operation is not valid.";
        case 103: return "103 - result is not a real number.";
        case 104: return "104 - result is not an integer.";
        case 105: return "105 - result overflows the integer range.";
        case 106: return "106 - result underflows the real range.";
        case 107: return "107 - argument is not finite.";
        case 108: return "108 - argument is not a number (NaN).";
        case 109: return "109 - character code is out of range.";
        case 110: return "110 - unicode character can not be converted to ASCII.";
        case 111: return "111 - conversion is not available for this data type.";
        case 112: return "112 - group needs a vector argument.";
        case 113: return "113 - right argument to reshape must contain only zero or positive integers.";
        case 114: return "114 - left argument to reshape must contain only integers.";
        case 115: return "115 - the shape is empty.";
        case 116: return "116 - ravel with axis is not valid.";
        case 117: return "117 - enclose with axis is not valid.";
        case 118: return "118 - disclose with axis is not valid.";
        case 119: return "119 - first of an empty space.";
        case 120: return "120 - rest of an empty space.";
        case 121: return "121 - left argument to replicate may contain only positive values.";
        case 122: return "122 - left argument to compress must be boolean.";
        case 123: return "123 - left argument to expand must be boolean.";
        case 124: return "124 - catenate needs conformable arguments.";
        case 125: return "125 - laminate needs arguments of the same shape.";
        case 126: return "126 - partition needs a vector left argument.";
        case 127: return "127 - pick index is out of range.";
        case 128: return "128 - index of is not available for given data type.";
        case 129: return "129 - member of is not available for given data type.";
        case 130: return "130 - argument of complex gamma function too close to a pole.";
        case 131: return "131 - argument of gamma function is too big.";
        case 132: return "132 - argument to binomial is out of its domain.";
        case 133: return "133 - argument to factorial is too big.";
        case 134: return "134 - find is not available for given data type.";
        case 135: return "135 - grade needs a vector argument.";
        case 136: return "136 - grade is not available for given data type.";
        case 137: return "137 - format is not available for given data type.";
        case 138: return "138 - argument to jump and goto must be NIL, 0 or positive integer.";
        case 139: return "139 - goto can be used only inside a function.";
        case 140: return "140 - jump target is out of the programme.";
        case 141: return "141 - the condition is not a truth value.";
        case 142: return "142 - INTERVAL is not available for given data type.";
        case 143: return "143 - interval is too long.";
        case 144: return "144 - DEAL is not available for given data type.";
        case 145: return "145 - ADDRESS is not a valid argument to operator reduce/scan.";
        case 146: return "146 - resulting array is too big for internal representation.";
        case 147: return "147 - no CHECK before IF_YES in the sentence.";
        case 148: return "148 - no CHECK before IF_NO in the sentence.";
        case 149: return "149 - characters may be multiplied only by boolean values.";
        case 150: return "150 - local variable names must be integers > 0.";
        case 151: return "151 - local variables can only be used in functions declaring them.";
        case 152: return "152 - local variable number greater then the number of local variables declared for this function.";
        case 153: return "153 - a scalar argument to INTERVAL must consist only of INTEGER elements.";
        case 154: return "154 - the argument to INTERVAL must be a scalar or a 1-, 2- or 3-element vector.";
        case 155: return "155 - character INTERVAL can not have a step specified.";
        case 156: return "156 - in character INTERVAL both from and to must be characters.";
        case 157: return "157 - all arguments to INTERVAL shall be of the same dimensionality.";
        case 158: return "158 - the specified INTERVAL would be infinite.";
        case 159: return "159 - ADDRESS is not a valid argument to transpose.";
        case 161: return "161 - dyadic function arguments have different kinds.";
        case 162: return "162 - Incompatible data types for the dyadic operator.";
        case 163: return "163 - dyadic function is not available for given data type.";
        case 164: return "164 - Mathematical operations can not be executed on non-BINARY character data.";
        case 200: return "200 - Scalar operations can not be executed on OPERATORs";
        case 201: return "201 - COLLECTFROMMARK could not find the MARK on stack";
        case 202: return "202 - PARALLEL can be specified only by a single element integer";
        case 203: return "203 - SERIAL can be specified only by a single element integer";
        case 204: return " PARALLEL will cap the number of processors/threads to this amount";
        case 205: return "204 - the regular expression can only be defined by character data.";
        case 206: return "205 - the regular expression must be a vector or scalar.";
        case 207: return "207 - the regular expression is not valid.";
        case 208: return "207 - the regular expression did not match.";
        case 700: return "700 - Warning: the file is empty.";
        case 701: return "701 - the file for READ can only be named by character data.";
        case 702: return "702 - the file name for READ must be a vector or scalar.";
        case 703: return "703 - the file for WRITE can only be named by character data.";
        case 704: return "704 - the file name for WRITE must not be structured.";
        case 705: return "705 - the file name for WRITE must be a vector or scalar.";
        case 706: return "706 - the file can only be named by character data.";
        case 707: return "707 - the file name must not be structured.";
        case 708: return "708 - the file for SAVE can only be named by character data.";
        case 709: return "709 - the file name for SAVE must not be structured.";
        case 710: return "710 - cannot open the file to READ.";
        case 711: return "711 - cannot open the file to WRITE to.";
        case 712: return "712 - cannot open the file requested.";
        case 713: return "713 - cannot open the file to SAVE to.";
        case 714: return "714 - cannot open the file to LOAD.";
        case 715: return "715 - the file for LOAD can only be named by character data.";
        case 716: return "716 - the file name for LOAD must not be structured.";
        case 717: return "717 - the file could not be written completely.";
        case 720: return "720 - the access to files in this directory is not allowed.";
        case 721: return "721 - the file for DUMPSTACK can only be named by character data.";
        case 722: return "722 - the file name for DUMPSTACK must not be structured.";
        case 723: return "723 - cannot open file to DUMP the STACK to.";
        case 724: return "724 - the file for REMEMBER can only be named by character data.";
        case 725: return "725 - the file name for REMEMBER must not be structured.";
        case 726: return "726 - cannot open the file to REMEMBER to.";
        case 727: return "727 - CLOSE can work only on structures of FILEs opened with OPEN.";
        case 728: return "728 - REWIND can work only on structures of FILEs opened with OPEN.";
        case 800: return "800 - not enough arguments on stack for the reqested operation.";
        case 801: return "801 - argument to IF must be scalar or one element.";
        case 802: return "802 - IF is not available for the given data type.";
        case 803: return "803 - CHECK needs a scalar or one element argument.";
        case 804: return "804 - CHECK is not available for the given data type.";
        case 805: return "805 - multidimensional logic decisions not available with CHECK.";
        case 806: return "806 - stack full.";
        case 807: return "807 - programme storage full.";
        case 808: return "808 - too many variables in a programme.";
        case 809: return "809 - the binary number is too long for any internal representation. Using only the first (leftmost) 64 binary digits, after stripping leading zeros.";
        case 810: return "810 - the binary number representing a character is too long for internal representation. Using only the first (leftmost) 8 binary digits.";
        case 811: return "811 - NUMBER can convert only _BINARY_ character data into numeric (INTEGER) form. For the conversion of ASCII data use DEASCII.";
        case 850: return "850 - The random number generator can be SEEDed only by single element integers or reals.";
        case 949: return "949 - Presently time can not be reversed. For a time machine, please address us before several billenia.";
        case 950: return "950 - the argument to YIELDTO must be a function.";
        case 970: return "970 - TRANSPOSE works only on spaces of up to 8 dimensions - implementation restriction.";
        case 971: return "971 - TRANSPOSE needs a left argument for each dimension - implementation restriction.";
        case 972: return "972 - ENCLOSE can not work on this space - implementation restriction.";
        case 973: return "973 - DISCLOSE can not work on structured spaces - implementation restriction.";
        case 974: return "974 - RAVEL can not work on this space - implementation restriction.";
        case 975: return "975 - RESULT and REEVALUATE work only on FUNCTIONs.";
        case 976: return "976 - LOOP works only on FUNCTIONs.";
        case 977: return "977 - LOOP count has to be a positive scalar integer.";
        case 978: return "978 - The LOOPed function has to leave on stack one argument less than it takes.";
        case 979: return "979 - LOOP can not work on NEADIC functions.";
        case 980: return "980 - only ASCII vectors can be DISASSEMBLEd.";
        case 981: return "981 - only ASCII vectors can be ASSEMBLEd.";
        case 982: return "982 - WRAP/REFLECT modifier available only for MASK.";
        case 983: return "983 - the length of the mask in each dimension may not be bigger than the appropriate data dimension + 1.";
        case 984: return "984 - the length of each mask dimension must be odd.";
        case 985: return "985 - the ranks of the mask and the data must be the same.";
        case 986: return "986 - only FUNCTIONs can be MASKed for now - implementation restriction.";
        case 987: return "987 - only monadic FUNCTIONs can be MASKed.";
        case 988: return "988 - LOOP/REPEAT can not work with functions having local variables.";
        case 989: return "989 - only monadic or dyadic FUNCTIONs can be EACHed.";
        case 990: return "990 - only FUNCTIONs can be EACHed for now - implementation restriction.";
        case 991: return "991 - an impossible case occured -- something is not as it should be.";
        case 992: return "992 - an internal limit was exceeded.";
        case 993: return "993 - instruction ignored -- not implemented yet.";
        case 994: return "994 - implementation restriction.";
        case 995: return "995 - only FUNCTIONs and ASCII vectors can be EXECUTEd.";
        case 996: return "996 - the operation was interrupted.";
        case 997: return "997 - the operation can not be done on this system.";
        // 999 is also the code that exception treats as the end of the run, setting endprocess.
        case 999: return "--- Good bye. (999) ---";
        case 1001: return "1001 - Warning: DEASCII can not work on COMPLEXED STRUCTURED spaces. The data will not be converted.";
        case 1002: return "1002 - Warning: DEASCII can not work on multidimensional spaces. The data will not be converted.";
        case 1003: return "1003 - Warning: ENCAPSULATE can not work on COMLPLEXED STRUCTURED spaces. The data will not be converted.";
        case 1004: return "1004 - Warning: ENCAPSULATE can not work on multidimensional spaces. The data will not be converted.";
        case 1100: return "1100 - A shape of an object can not be so big. Please use smaller spaces.";
        case 1101: return "1101 - Reshape can not make structured shapes. They do not exist.";
        case 1102: return "1102 - Reshape can not make spaces in the form of characters!";
        default: return "--- Good bye. (999) ---";
    }
}

// Writes the whole of a C string to a descriptor with write(2) alone. write(2) is
// async-signal-safe, unlike stdio, so signalexception can use this inside a handler.
void rawwrite(int fd, const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        // An error or a zero-length write ends the attempt silently. The text is then cut short
        // and nothing is retried.
        if (w <= 0) return;
        // A partial write advances past the bytes already written. For example, 40 of 60 bytes
        // written leaves n at 20 for the next call.
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Printed on a fatal end by both signalreport and signalexception.
static const char SERIOUS[] = "\n--- SERIOUS INTERNAL ERROR ---\n--- PROCESSING STOPPED --- \n";

// Ends the process after a fatal report; the status keeps its low eight bits.
[[noreturn]] static void endrun(int status) {
    // Flushes every open stdio output stream first, because _exit skips the flushing that exit
    // would do.
    std::fflush(nullptr);
    ::_exit(status);
}

// The report of a user interrupt; it is reported once.
static void interruptreport() {
    // Cleared before printing, so a later poll or exception sees nothing pending and does not
    // report the same interrupt again.
    interrupt_pending.store(0);  // reported
    if (PrintOut) std::fputc('\n', stdout);
    std::fputs("\n** User interrupt. **\n", stdout);
    std::fflush(stdout);
    // Marks the interrupt as a problem for the caller, just as a report of code 27 does.
    A_Problem = 1;
}

// The report of a signal (code below -999); unwinds or ends the process.
[[noreturn]] static void signalreport(int code) {
    // Undoes the encoding code = -1000 - signal. For example, a code of -1011 gives signal 11.
    int s = -1000 - code;
    if (s == SIGFPE) {
        std::fputs("\nFloating point exception.\n", stderr);
    } else if (s == SIGBUS || s == SIGSEGV) {
        std::fputs("\nSEGMENTATION VIOLATION\n", stderr);
        ++violations;
        // The first two violations unwind like any error. The third prints SERIOUS and ends the
        // process with -1000 - s as its status, which is the code that was passed in.
        if (violations > 2) {
            std::fputs(SERIOUS, stderr);
            endrun(-1000 - s);
        }
    } else if (s == SIGINT || s == SIGQUIT) {
        // Interrupts go through interruptreport, which clears interrupt_pending and sets
        // A_Problem.
        interruptreport();
    } else {
        std::fputs("\nUNKNOWN SIGNAL CAUGHT\n", stderr);
    }
    // Every branch that does not end the process unwinds with the signal code in both fields, so
    // the recovery point sees which signal stopped the work.
    throw Unwind{code, code};
}

// An allocation that fails while an interrupt stops the work fails for the
// interrupt: it ended the allocation's wait for the storage being given back,
// or the work stops at its next poll all the same. Such a failure is the
// interrupt's, reported and unwound as the interrupt alone, never as 27: the
// code of the interrupt for 27 then, and any other code as it is.
static int failurecode(int code) {
    // Only code 27 is remapped, and only while interrupt_stop holds a signal s. For example, 27
    // under a stop of signal 2 becomes -1002, while 12 stays 12.
    if (code == 27)
        if (int s = interrupt_stop.load()) return -1000 - s;
    return code;
}

// Reports an error on the main thread and, for most codes, returns so that the caller decides
// whether to unwind. It throws Unwind itself for signal codes (below -999) and for 999. Codes at
// or below zero print only their message. Positive codes also set stepping and, except for 27,
// dump the instruction and possibly the top of the stack.
void exception(int code, DataElement** psp, DataElement* record, const char* clause) {
    if (failurecode(code) != code) {
        // Reported, once, as the interrupt, by the main thread; the caller
        // goes on as after a report of 27 (the unwinding calls unwind with
        // the interrupt's code themselves).
        if (thisprocessor == 0) {
            // Reports only while the interrupt is still pending, since a poll or an earlier
            // failure may already have reported it.
            if (interrupt_pending.load() != 0) interruptreport();
            A_Problem = 1;
        }
        return;
    }
    if (thisprocessor != 0) {
        // Reporting belongs to the main thread: a coprocessor only carries the
        // code back to its recovery point for unwinding codes.
        if (code < -999 || code == 999) throw Unwind{code < -999 ? code : -1, code};
        return;
    }
    if (code < -999) {
        // The slices of an interrupted job stop with the interrupt's code: it
        // is reported once, by whichever poll of the main thread met it first.
        if (interruptcode(code) && interrupt_stop.load() != 0 && interrupt_pending.load() == 0) {
            A_Problem = 1;
            throw Unwind{code, code};
        }
        // signalreport never returns, so the lines below see only codes of -999 and above.
        signalreport(code);
    }
    if (code == 999) {
        endprocess = 1;
        // endprocess is set before the throw, so it already holds when the Unwind is caught.
        throw Unwind{-1, 999};
    }
    if (code <= 0) {
        // Codes from -999 to 0 print the message of the negated code with no dump, leaving
        // stepping and A_Problem alone. For example, -700 prints the empty-file warning.
        std::fprintf(stderr, "\n%s", errors(-code));
        return;
    }
    stepping = 1;
    // The clause, when given, follows the message on the same line.
    if (clause) std::fprintf(stderr, "\n%s %s\n", errors(code), clause);
    else std::fprintf(stderr, "\n%s\n", errors(code));
    // Out of storage returns before the dump, since showing the instruction and the stack could
    // itself need storage. A_Problem tells the caller the report happened.
    if (code == 27) {
        A_Problem = 1;
        return;
    }
    std::fputc('\n', stderr);
    // A dump that runs out of storage is caught and reported as 27 through a nested call. That
    // call prints message 27 and sets A_Problem, or reports the interrupt when one is stopping the
    // work. The original error is not printed again.
    try {
        if (record) dump(stderr, "Instruction:\n", record);
        // The top of the stack is shown only when A_Problem is already set, and only when psp
        // points at a non-null element.
        if (psp && *psp && A_Problem) dump(stderr, "Top of stack:\n", *psp);
    } catch (const std::bad_alloc&) {
        // No room to show them: the error stands, reported (and so does
        // running out, or the interrupt that ended its wait).
        exception(27);
    }
    std::fflush(stderr);
}

// Always throws. On the main thread, unless reporting is deferred, the error is reported first.
// For a signal code or 999 the throw then comes from inside exception itself.
void failwith(int code, DataElement** psp, DataElement* record) {
    code = failurecode(code);
    if (thisprocessor == 0 && !deferreport) exception(code, psp, record);
    // Signal codes keep the code in the first field. All other codes, including 27 when no stop is
    // set, carry -1 there and the code in the second field.
    if (code < -999) throw Unwind{code, code};
    throw Unwind{-1, code};
}

// Reports on any thread, unlike failwith, and then throws Refused with the possibly remapped code
// instead of Unwind. On a coprocessor, exception prints nothing and throws Unwind for signal codes
// and 999, so only the other codes reach Refused there.
void refusewith(int code, DataElement** psp, DataElement* record) {
    code = failurecode(code);
    exception(code, psp, record);  // an interrupt's report unwinds
    throw Refused{code};
}

// Behaves like failwith but with no instruction or stack to dump.
void exceptionjump(int code) {
    code = failurecode(code);
    if (thisprocessor == 0 && !deferreport) exception(code, nullptr, nullptr);
    if (code < -999) throw Unwind{code, code};
    throw Unwind{-1, code};
}

// Installs a handler with an empty mask and SA_ONSTACK, so it runs on an alternate signal stack
// when the thread has one. SA_RESTART is not set, so a slow system call the signal interrupts
// fails with EINTR instead of resuming. SA_NODEFER is not set either, so the caught signal stays
// blocked while the handler runs. The old disposition goes to previous when that is non-null.
void handle(int sig, void (*handler)(int), struct sigaction* previous) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    ::sigaction(sig, &sa, previous);
}

void signalexception(int sig) {
    // While interrupts are held, an interrupt is only recorded as pending, not as a stop, so
    // running work is not cut off. actonheldinterrupt turns it into a stop later.
    if (holdinginterrupts.load() != 0) {
        if (sig == SIGINT || sig == SIGQUIT) {
            interrupt_pending.store(sig);  // held: acted on once the translation has ended
            return;
        }
        if (sig == SIGBUS) {
            // The translator is not unwound from a fault: the default action
            // (the signal comes again once this handler returns).
            handle(SIGBUS, SIG_DFL);
            ::raise(SIGBUS);
            // SIGBUS is blocked while its own handler runs, so the raised signal stays pending. It
            // is delivered with the default action once the handler returns, which ends the
            // process.
            return;
        }
    }
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) {
        // A fault cannot return to the faulting instruction. Unwind to the
        // armed recovery point when this thread does not hold the allocator's
        // lock; otherwise report and end the run.
        if (faultjump && !allocator_lockheld) {
            faultsignal = sig;
            // Returns into faultguard's sigsetjmp with the value 1. That sigsetjmp saved the
            // signal mask, so the fault signal is unblocked again after the jump.
            siglongjmp(*faultjump, 1);
        }
        if (thisprocessor == 0) {
            // Only the main thread names the fault. Every thread then writes SERIOUS and ends the
            // process with status -1000 - sig.
            rawwrite(2, sig == SIGFPE ? "\nFloating point exception.\n" : "\nSEGMENTATION VIOLATION\n");
        }
        rawwrite(2, SERIOUS);
        endrun(-1000 - sig);
    }
    // Interrupts and any other signal are acted on at the next safe point:
    // the machine loop, or the poll of a long loop on any thread.
    interrupt_pending.store(sig);
    // Both values are set: pending so that the main thread reports the interrupt once, and stop so
    // that the loops of every thread quit at their next poll.
    interrupt_stop.store(sig);
}

// Nonzero while interrupts are held. InterruptibleWork swaps it to zero for a job and puts the old
// value back afterwards.
std::atomic<int> holdinginterrupts{0};

// Acts on an interrupt that arrived while held. It becomes a stop, so any job still running stops
// too, and pollinterrupt then reports or unwinds it on the main thread.
void actonheldinterrupt() {
    if (int s = interrupt_pending.load()) {
        interrupt_stop.store(s);  // a job still running stops as well
        pollinterrupt();
    }
}

// Scopes one interruptible job. It saves deferreport and the hold flag, and clears the hold so
// that interrupts stop the job at once. The destructor restores both, and since deferreport is
// thread-local it must run on the thread that built the object.
InterruptibleWork::InterruptibleWork()
    : deferred_(deferreport), holding_(holdinginterrupts.exchange(0)) {
    // Handlers are installed only when interrupts were not held, and the old dispositions are kept
    // in saved_ for the destructor.
    if (holding_ == 0) {
        handle(SIGINT, signalexception, &saved_[0]);
        handle(SIGQUIT, signalexception, &saved_[1]);
    }
    deferreport = 1;  // interruptwork unwinds without reporting
    // An interrupt already pending before the job began becomes a stop, so the job stops at its
    // first poll.
    if (int s = interrupt_pending.load()) interrupt_stop.store(s);
}

InterruptibleWork::~InterruptibleWork() {
    // Restores the dispositions only when this object installed them, then the hold flag and
    // deferreport, undoing the constructor's steps.
    if (holding_ == 0) {
        sigaction(SIGINT, &saved_[0], nullptr);
        sigaction(SIGQUIT, &saved_[1], nullptr);
    }
    holdinginterrupts.store(holding_);
    deferreport = deferred_;
}

// Called at safe points. Coprocessors return at once and leave the interrupt to the main thread.
// With reporting deferred, the interrupt unwinds and stays pending for a later report. Otherwise
// signalreport reports it, clearing pending for SIGINT or SIGQUIT, and unwinds.
void pollinterrupt() {
    if (thisprocessor != 0) return;
    int s = interrupt_pending.load();
    if (s == 0) return;
    int code = -1000 - s;
    if (deferreport) throw Unwind{code, code};  // reported after the join
    signalreport(code);
}

// Called when work finds a stop, and never returns. A stop that has been cleared counts as SIGINT,
// giving -1000 - SIGINT.
void interruptwork() {
    int s = interrupt_stop.load();
    if (s == 0) s = SIGINT;
    int code = -1000 - s;
    // Coprocessors and deferred jobs unwind silently, so the report comes once, from the main
    // thread.
    if (thisprocessor != 0 || deferreport) throw Unwind{code, code};
    exception(code);  // reported unless a poll already did
    throw Unwind{code, code};
}

// Runs fn(arg) with a recovery point armed for faults on this thread. Guards nest, and the outer
// point is put back on every exit: a normal return, an exception or a fault.
void faultguard(void (*fn)(void*), void* arg) {
    sigjmp_buf here;
    sigjmp_buf* outer = faultjump;
    // A nonzero second argument makes sigsetjmp save the signal mask, so the handler's siglongjmp
    // also restores it. Without that, the fault signal would stay blocked after the jump.
    if (sigsetjmp(here, 1) != 0) {
        faultjump = outer;
        // Turns the recorded signal into its code. For example, a fault on signal 11 gives -1011.
        int code = -1000 - static_cast<int>(faultsignal);
        if (thisprocessor != 0 || deferreport) throw Unwind{code, code};
        // On the main thread with reporting not deferred, the fault is reported and unwound, or
        // the process ends after the third violation.
        signalreport(code);
    }
    // The point is armed only after sigsetjmp has returned 0, so a fault before this line uses the
    // outer recovery point.
    faultjump = &here;
    try {
        fn(arg);
    } catch (...) {
        faultjump = outer;
        throw;
    }
    faultjump = outer;
}
