#!/usr/bin/env python3
"""Random sentences over the whole language, for property and sanitizer tests.

    sentences.py [--seed N] [--count N] [--mode split|sanitize] [--plain]

Writes COUNT sentences, one a line, each ending with a full stop, built from a
random generator seeded with SEED (the same seed gives the same text). Every
word family takes part: literals of every kind, the scalar functions, shape
and selection words, REDUCE and the other operator forms, the stack words,
variables, user functions with locals and labels, memo (RESULT, REEVALUATE),
DIP, DEEP, EACH, MASK, LOOP, EXECUTE and DO of text, conditions, and the file
words on names in the current directory (run it in a scratch directory).

A second random stream, seeded from SEED too, puts further productions in
between: enclosed values of every kind (empty, shaped, nested, enclosed inside
enclosed, characters) through the words and through SAVE and LOAD, WRITE and
READ, DUMPSTACK and REMEMBER; #CT and #IO set to values of every kind and to
integers at the ends of the ranges, read by the words that use them and set
back; and DEAL, also under such an #IO. Its draws leave the first stream's
alone: --plain leaves them out and gives a seed's text as it was before them.

Mode split leaves out what may give different output from run to run or
between a serial and a split run by design: times, sleeps, the generators of
random numbers (ROLL, RANDOM, DEAL but right after a SEED, CHECK of a
probability; BOOLEAN and PROBABLY, which draw for a half or a probability,
become LOGICAL and ISLOGICAL, so that a seed's other words stay the same),
the words that read standard input, stepping, the editor, PARALLEL and
SERIAL, and the end of the session.
Mode sanitize keeps those that cannot block or end the session, and adds
stepping and the editor in the sentences themselves (not in functions or
texts): a sentence that steps (STEP, STEPALL) is followed by the lines its
Inspect prompts read, the last of which end the stepping (RUNALL, or RUN or
BREAK and then RUNALL); lines left over when the sentence ends sooner are
read at the main prompt as the start of the next sentence. EDIT and
TEXTEDIT run the editor named by EDITOR: run the sentences with a harmless
one (split_property.sh sets EDITOR=true).
"""
import argparse
import random

MONADIC_SCALAR = (
    "CONJUGATE NEGATIVE SIGNUM DIRECTION RECIPROCAL MAGNITUDE BINARY NUMBER POLAR DEG RAD "
    "CARTESIAN FLOOR CEILING TRUNCATE EXPONENTIAL NATURALLOG PITIMES FACTORIAL NOT BOOLEAN "
    "LOGICAL PROBABLY CONTRADICTION ISBOOLEAN ISLOGICAL ISBINARY ISNUMBER ISCARTESIAN ISPOLAR "
    "SIN COSIN TAN COTAN SEC COSEC ASIN ACOSIN ATAN ACOTAN ASEC ACOSEC SINH COSINH TANH COTANH "
    "SECH COSECH ASINH ACOSINH ATANH ACOTANH ASECH ACOSECH SQUARE CUBE SQRT CBRT POW2 POWE "
    "POW10 LD LOG10 POSITION"
).split()
DYADIC_SCALAR = (
    "ADD SUBTRACT MULTIPLY DIVIDE RESIDUE MINIMUM MAXIMUM POWER LOGARITHM CIRCULAR BINOMIAL "
    "AND OR NAND NOR STRONGAND STRONGOR STRONGNAND STRONGNOR IDENTICAL NOTIDENTICAL LESS "
    "NOTGREATER EQUIVALENT NOTLESS GREATER NOTEQUIVALENT + - * / = < >"
).split()
SCALAR_OPERANDS = "+ - * / ADD MULTIPLY MAXIMUM MINIMUM AND OR LESS EQUIVALENT POWER RESIDUE".split()
MONADIC_STRUCTURAL = (
    "RAVEL TABLE DISCLOSE FIRST REST INTERVAL ENLIST GRADEUP GRADEDOWN MATRIXINVERSE "
    "FORMAT MIRROR REVERSE REVERSELASTAXIS TRANSPOSE SHAPE RANK DEPTH ENASCII DEASCII "
    "ENCAPSULATE DECAPSULATE DISASSEMBLE ASSEMBLE"
).split()
DYADIC_STRUCTURAL = (
    "RESHAPE CATENATE CATENATELASTAXIS LAMINATE PARTITION PICK DROP TAKE WITHOUT INDEXOF MEMBER "
    "GRADEUPCOLLATING GRADEDOWNCOLLATING FIND ENCODE DECODE MATRIXDIVIDE MATCH FORMATSPECIFIED "
    "INDEXED INDEX EXPAND EXPANDLASTAXIS COMPRESS COMPRESSLASTAXIS REPLICATE REPLICATELASTAXIS "
    "ROTATE ROTATELASTAXIS TRANSPOSEGENERAL GROUP RAVELAXIS ENCLOSEAXIS DISCLOSEAXIS REVERSEAXIS"
).split()
TRIADIC_STRUCTURAL = (
    "CATENATEAXIS PARTITIONAXIS DROPAXIS TAKEAXIS INDEXEDAXIS INDEXAXIS EXPANDAXIS COMPRESSAXIS "
    "REPLICATEAXIS ROTATEAXIS"
).split()
OPERATOR_FORMS = "REDUCE SCAN REDUCELASTAXIS SCANLASTAXIS REDUCENWISE".split()
STACK_WORDS = "DISCARD RIGHT SWAP DUPLICATE COUNTSTACK MARK COUNTTOMARK COLLECT CLEARTOMARK PEEK POKE".split()
VARIABLES = ["v1", "v2", "w", "$s", "_g", ".d"]
FUNCTIONS = ["f1", "f2", "g"]
FILES = ["'f1'", "'f2'", "'d/x'", "'t1'"]
UNSTABLE = "TIME SLEEP WAIT ROLL RANDOM DEAL RANDOMISE".split()
# Mode sanitize, in the sentences themselves: stepping and the editor.
TOPLEVEL = "STEP STEPALL TRACEALL RUNALL EDIT TEXTEDIT EDIT".split()
# Lines typed at the Inspect prompt (a newline ends each), and the last ones,
# which end the stepping: RUN and BREAK end it in the level that prompts, and
# RUNALL after them everywhere, so that an error in a later sentence does not
# step it and take its lines as the Inspect prompt's.
INSPECTLINES = ["", "", "9", "1 2 +", "COUNTSTACK", "DISCARD", "'it' TEXTEDIT", "0 1 /", "TRACE 3 4 *"]
STEPPINGENDS = ["RUNALL", "RUNALL", "RUN\nRUNALL", "BREAK\nRUNALL"]
# Scalar functions that draw from the generator for some arguments (BOOLEAN of
# one half, PROBABLY of a value between 0 and 1), and the word that takes their
# place in mode split.
DRAWING = {"BOOLEAN": "LOGICAL", "PROBABLY": "ISLOGICAL"}

# The second stream's productions (Extras below).
# Elements of enclosed literals: numbers of every kind, characters (one in the
# binary form), strings.
ENCLOSEDATOMS = [
    "0", "7", "-3", "0.1", "-0.0", "1e308", "1e-300", "3i4", "1j2k3", "1j1k1l1", "2p0.5",
    "1p1.5j0.5k0.25", "T", "#PI", "9223372036854775807", "'a'", "' '", "'`0#01000001`'",
    "'ab'", "''", "'it''s'",
]
# What #CT and #IO are set to: a value of every kind, empty and enclosed ones,
# a function, and integers at the ends of the ranges.
QUADVALUES = [
    "'a'", "'ab'", "''", "0.5", "1e-3", "0.1", "-0.25", "1e300", "-0.0", "1e308 10 *",
    "3i4", "0i1e-20", "1j2k3", "1j1k1l1", "2p0.5", "T", "#PI", "(1 2)", "(1e-10 0.5)",
    "((1 2) 3)", "()", "`(1 2)", "`()", "`(0.1)[2 2]", "(0.1)[2 2]", "(2)", "MONADIC 1 + ;",
]
ODDINTEGERS = [
    "1000000000000", "-1000000000000", "-2147483647", "-2147483648", "2147483647", "2147483646",
    "-9223372036854775808", "9223372036854775807", "-9223372036854775807",
    "-9223372036854775807 1 -", "4294967296", "-1", "-5", "2", "0", "1", "100",
]
# Phrases that read #IO or #CT (each pushes what it makes): comparisons, the
# index origin's words, the axes counted from it, the tolerant words, DEAL.
QUADREADERS = [
    "#IO", "#CT", "#IO 1 +", "#CT 2 *", "5 INTERVAL", "-3 INTERVAL", "0 INTERVAL",
    "2.0000000000001 INTERVAL", "(1 5) INTERVAL", "(1 2 0.5) INTERVAL", "('a' 'e') INTERVAL",
    "2i2 INTERVAL", "1j1k1 INTERVAL", "(1.0 2 3) 1.0000001 =", "0.5 0.50000001 <",
    "0.5 0.50000001 NOTLESS", "1.0000001 1 >", "0.5 0.5000001 EQUIVALENT",
    "0.5 0.5000001 NOTEQUIVALENT", "(1.5 2.5) FLOOR", "2.9999999 CEILING", "3.0000001 FACTORIAL",
    "1.0000001 1 RESIDUE", "(65.0000001 66) ENASCII", "(1 2 3) (1 2 3.0000001) MATCH",
    "(10 20 30) 2 PICK", "(10 20 30) #IO PICK", "(10 20 30) (1 2) INDEX", "(10 20 30) 2 INDEXED",
    "(4 5 6) 5 INDEXOF", "(4 5 6.0000001) (6 7) INDEXOF", "(1 2 3) (2 3) MEMBER", "(3 1 2) GRADEUP",
    "(3 1 2) GRADEDOWN", "'abc' 'b' FIND", "(1 2 3 4)[2 2] 1 REVERSEAXIS",
    "(1 2 3 4)[2 2] (2 1) TRANSPOSEGENERAL", "(1 2 3 4)[2 2] 1 ENCLOSEAXIS",
    "(1 2 3 4)[2 2] (1 2) 1 CATENATEAXIS", "(1 2 3 4)[2 2] 1 2 DROPAXIS", "(1 0) (1 2 3 4)[2 2] 1 COMPRESSAXIS",
    "(1 2 3 4 5 6)[2 3] #IO RAVELAXIS", "(1 2 3 4)[2 2] 2 DISCLOSEAXIS", "10 3 DEAL", "10 10 DEAL",
    "3 1 DEAL", "1 1 DEAL", "2 2 DEAL",
]
# DEAL's arguments (n below k): the usual ones, the errors, reals and the
# other kinds, and large ranges.
DEALARGUMENTS = [
    "10 3", "10 10", "1 1", "0 0", "10 0", "3 5", "10.0 3", "10.0000000000001 3.0", "10 3.5",
    "(1 2) 3", "10 (3)", "'a' 1", "10 'a'", "1i1 1", "1j1k1l1 2", "-1 1", "10 -1", "1e300 3",
    "1e10 5", "1000000000000 3", "9223372036854775807 2", "100000 100000", "4294967296 7",
    "1e-300 0", "`(10) 3", "#PI 2",
]
DEALORIGINS = ["0", "0.5", "'a'", "1j1k1l1", "(1 2)", "()"]
FILESOFVALUES = ["'f1'", "'f2'", "'d/x'"]


class Generator:
    def __init__(self, rng, mode, extra=None):
        self.r = rng
        self.mode = mode
        # The second stream (None: the text as it was before it). Its draws
        # never touch the first one's, so that a seed's text is the one it was
        # with the extra productions put in between.
        self.x = extra

    def pick(self, seq):
        return self.r.choice(seq)

    def ladder(self, r, rungs):
        # The share of each choice: a rung (bound, what) is taken when r (one
        # draw in [0, 1)) is below its bound and not below an earlier one; a
        # bound of 0 leaves the rung out. `what` is a list to pick from or a
        # function to call; only the rung taken draws from the generator.
        for bound, what in rungs:
            if r < bound:
                return self.pick(what) if isinstance(what, list) else what()

    # ----- literals
    def number(self):
        return self.ladder(self.r.random(), [
            (0.35, lambda: str(self.r.randint(-9, 99))),
            (0.55, ["0.5", "-2.25", "1e10", "1e-300", "3.0", "-0.0", "1e308", "2.5e-3"]),
            (0.65, ["3i4", "-1i0.5", "0i1", "2i-3"]),
            (0.72, ["1j2k3", "0j1k0", "-1j0.5k2"]),
            (0.77, ["1j2k3l4", "0j0k0l1"]),
            (0.82, ["2p0.5", "1p1.5", "3p-1"]),
            (0.88, ["T", "F"]),
            (0.92, ["#PI", "#E"]),
            (1, ["9223372036854775807", "-9223372036854775807", "4294967296", "65535"]),
        ])

    def character(self):
        return self.pick(["'a'", "'Z'", "' '", "'0'"])

    def string(self):
        return self.pick(["'hello'", "'ab cd'", "''", "'it''s'", "'1 2 +'", "'x'"])

    def vector(self, depth=0):
        n = self.r.randint(0, 6)
        if n == 0:
            return "()"
        items = []
        for _ in range(n):
            r = self.r.random()
            if r < 0.7 or depth > 1:
                items.append(self.number())
            elif r < 0.8:
                items.append(self.character())
            else:
                items.append(self.vector(depth + 1))
        text = "(" + " ".join(items) + ")"
        if depth == 0 and self.r.random() < 0.3 and n in (4, 6):
            text += "[2 2]" if n == 4 else self.pick(["[2 3]", "[3 2]"])
        # Now and then the same literal enclosed (also inside another literal).
        if self.x and self.x.random() < 0.06:
            text = "`" + text
        return text

    def large(self):
        # Values above the split thresholds of -c2 (after 1 SERIAL) and -c4;
        # in a function that runs for every item or step, small ones (which
        # still split after 1 SERIAL).
        if self.repeated:
            n = self.pick([5, 12, 30])
        else:
            n = self.pick([1200, 2500, 4100, 4500, 6000, 9000])
        base = f"{n} INTERVAL"
        return self.ladder(self.r.random(), [
            (0.25, lambda: base),
            (0.45, lambda: base + " " + self.pick(["0.5", "-3", "1i1", "0.25", "T", "1j1k1"]) + " "
             + self.pick(["*", "+", "-", "/", "MAXIMUM"])),
            (0.6, lambda: f"{self.vector()} {n} RESHAPE"),
            (0.7, lambda: f"{base} 2 RESIDUE"),
            (0.8, lambda: f"{n // 2} INTERVAL {n - n // 2} INTERVAL 0.5 * CATENATE"),
            (0.9, lambda: f"({self.number()} {self.number()} 'a') {n} RESHAPE"),
            (1, lambda: f"{base} ENCLOSE {self.pick([2, 3])} RESHAPE"),
        ])

    def value(self):
        return self.ladder(self.r.random(), [
            (0.3, self.number),
            (0.5, self.vector),
            (0.58, lambda: self.pick([self.character(), self.string()])),
            (0.85, self.large),
            (0.95, VARIABLES + ["&1", "&2"] if self.infunction else VARIABLES),
            (1, lambda: self.function(2)),
        ])

    infunction = False
    repeated = False

    # ----- functions
    def body(self, depth):
        saved = self.infunction
        self.infunction = True
        words = self.phrase(depth + 1, self.r.randint(1, 5))
        if self.r.random() < 0.2:
            words = f"%L {words} 0 CHECK @%L IF_YES JUMP IF_YES"
        self.infunction = saved
        return words

    def function(self, depth=0):
        if depth > 2:
            return "MONADIC 1 + ;"
        kind = self.pick(["NILADIC", "MONADIC", "MONADIC", "DYADIC", "TRIADIC", "NEADIC", ":"])
        head = kind
        if self.r.random() < 0.35 and kind not in (":", "NEADIC"):
            head = f"VARS {self.r.randint(1, 2)} {kind}"
        body = self.body(depth)
        if "VARS" in head and self.r.random() < 0.7:
            body = f"@&1 SET &1 {body}"
        return f"{head} {body} ;"

    # ----- words
    def word(self, depth):
        return self.ladder(self.r.random(), [
            (0.2, DYADIC_SCALAR),
            (0.3, self.monadicscalar),
            (0.4, MONADIC_STRUCTURAL),
            (0.5, lambda: f"{self.value()} {self.pick(DYADIC_STRUCTURAL)}"),
            # Enclosed small: a large value extended over a large one would be
            # millions of cells.
            (0.51, lambda: f"{self.vector()} ENCLOSE"),
            (0.53, lambda: f"{self.value()} {self.value()} {self.pick(TRIADIC_STRUCTURAL)}"),
            (0.58, lambda: f"{self.pick(SCALAR_OPERANDS)} {self.pick(OPERATOR_FORMS)}"),
            # The right operand small: the product stays within a few 10,000 cells.
            (0.6, lambda: f"{self.vector()} {self.pick(SCALAR_OPERANDS)} OUTERPRODUCT"),
            (0.64, STACK_WORDS),
            (0.7, self.variableword),
            (0.82 if depth < 3 else 0, lambda: self.callword(depth)),
            (0.86, self.fileword),
            (0.9, self.controlword),
            (0.93 if depth < 2 else 0, lambda: self.textword(depth)),
            (0.95 if self.mode == "sanitize" else 0, self.unstableword),
            (0.97 if self.mode == "sanitize" and depth == 0 else 0, self.toplevelword),
            (1, self.value),
        ])

    # Set by a word that steps: the sentence is followed by lines for the
    # Inspect prompt.
    stepped = False

    def toplevelword(self):
        word = self.pick(TOPLEVEL)
        self.stepped = self.stepped or word.startswith("STEP")
        return word

    def inspectlines(self):
        lines = [self.pick(INSPECTLINES) for _ in range(self.r.randint(0, 4))]
        return lines + [self.pick(STEPPINGENDS)]

    def unstableword(self):
        word = self.pick(UNSTABLE + ["TRACE", "RUN", "PARALLEL", "2 SERIAL", "VARIABLES", "FUNCTIONS"])
        # SLEEP gets a short time of its own: the top may be 1e10 (seconds).
        return "0.001 SLEEP" if word == "SLEEP" else word

    def monadicscalar(self):
        word = self.pick(MONADIC_SCALAR)
        if self.mode == "split":
            word = DRAWING.get(word, word)
        return word

    def variableword(self):
        v = self.pick(VARIABLES)
        return self.pick([
            f"@{v} SET", f"@{v} ASSIGN", v, f"@{v} GET", f"@{v} FORGET",
            f"'{v.strip('$_.')}' AT SET", f"'{v.strip('$_.')}' AT GET",
            "NEW CONTEXT", "BASIC CONTEXT", "PREVIOUS CONTEXT",
        ])

    def callword(self, depth):
        r = self.r.random()
        saved = self.repeated
        self.repeated = saved or 0.42 <= r < 0.62 or 0.82 <= r < 0.9
        f = self.function(depth)
        self.repeated = saved
        top = depth == 0
        return self.ladder(r, [
            (0.25, lambda: f"{f} EXECUTE"),
            (0.35, lambda: f"{f} DIP"),
            (0.42, lambda: f"{f} DEEP"),
            (0.55, lambda: f"{f} EACH"),
            (0.62, lambda: self.maskword(depth)),
            # Named functions are set and called at the top only: a body never
            # calls one, so that nothing recurses without end.
            (0.72 if top else 0, lambda: self.setword(f)),
            (0.82 if top else 0, lambda: f"{self.pick(FUNCTIONS)} {self.pick(['RESULT', 'REEVALUATE', 'EXECUTE'])}"),
            (0.9, lambda: f"{self.r.randint(0, 3)} {f} {self.pick(['LOOP', 'REPEAT'])}"),
            (1, lambda: f"{f} EXECUTE"),
        ])

    def setword(self, f):
        # The name is drawn before the OPERATOR choice: a seed's text depends
        # on the order of the draws.
        name = self.pick(FUNCTIONS)
        return f"{f} {self.pick(['', 'OPERATOR '])}@{name} SET"

    def maskword(self, depth):
        saved = self.repeated
        self.repeated = True
        body = self.phrase(depth + 1, 2)
        self.repeated = saved
        return f"{self.pick(['(1 1 1)', '(0 1 0)', '(1 2 1 2 1)', '(T F T)'])} MONADIC {body} ; {self.pick(['', 'WRAP ', 'REFLECT '])}MASK"

    def fileword(self):
        name = self.pick(FILES)
        return self.pick([
            f"{name} WRITE", f"{name} APPEND", f"{name} TEXTWRITE", f"{name} TEXTAPPEND",
            f"{name} READ", f"{name} TEXTREAD", f"{name} SAVE", f"{name} LOAD",
            f"{name} REMEMBER", f"{name} DUMPSTACK", f"{name} OPEN", "CLOSE", "DATAIN", "DATAOUT",
            "SEEK", "REWIND", "OUTPUT", "PRINT",
        ])

    def controlword(self):
        return self.pick([
            f"{self.pick(['0', '1', '5', '-3', 'T', 'F'])} CHECK {self.value()} IF_YES {self.value()} IF_NO",
            f"{self.pick(['0', '1'])} {self.value()} IF",
            "1 CHECK 1 + IF_YES", "0 CHECK NEGATIVE IF_NO",
        ])

    def textword(self, depth):
        # Text at one depth names only the text of the next: no recursion.
        inner = self.phrase(depth + 1, self.r.randint(1, 3)).replace("'", "''")
        name = f"'p{depth}'"
        return self.pick([f"'{inner}' EXECUTE", f"'{inner}' {name} AT SET {name} DO"])

    def phrase(self, depth, n):
        words = []
        for _ in range(n):
            if self.x and not self.repeated and depth < 2 and self.x.random() < 0.05:
                words.append(self.extra(depth))
            if self.r.random() < 0.45:
                words.append(self.value())
            words.append(self.word(depth))
        return " ".join(words)

    # ----- the second stream's productions: enclosed values, #CT and #IO, DEAL
    # Set when a sentence sets #CT or #IO.
    quadsset = False

    def xpick(self, seq):
        return self.x.choice(seq)

    def extra(self, depth):
        r = self.x.random()
        if r < 0.35:
            return self.enclosedword(depth)
        if r < 0.75:
            return self.quadword()
        return self.dealword()

    def enclosed(self, depth=0):
        # An enclosed value of every kind: empty, shaped, nested, enclosed
        # inside enclosed, characters, made by ENCLOSE, a function.
        r = self.x.random()
        if r < 0.1:
            return self.xpick(["`()", "`(0.1)[2 2]", "`('a')[2 3]", "`(1 2 3 4)[2 2]", "`(())", "`('')"])
        if r < 0.2 and depth == 0:
            return self.xpick([
                "7 ENCLOSE", "'a' ENCLOSE", "(1 2) ENCLOSE ENCLOSE", "() ENCLOSE", "MONADIC 1 + ; ENCLOSE",
                "`(1 2) ENCLOSE", "(1 2) ENCLOSE 3 RESHAPE", "`(1 2) 3 RESHAPE", "2p0.5 ENCLOSE",
            ])
        items = []
        for _ in range(self.x.randint(1, 5)):
            q = self.x.random()
            if q < 0.65 or depth > 1:
                items.append(self.xpick(ENCLOSEDATOMS))
            elif q < 0.85:
                items.append(self.enclosed(depth + 1))
            else:
                inner = " ".join(self.xpick(ENCLOSEDATOMS) for _ in range(self.x.randint(0, 3)))
                items.append(f"({inner})")
        text = "`(" + " ".join(items) + ")"
        if depth == 0 and self.x.random() < 0.25:
            text += {1: "[2 2]", 4: "[2 2]", 2: "[2 1]"}.get(len(items), "[1 " + str(len(items)) + "]")
        return text

    def enclosedword(self, depth):
        # An enclosed value through a word, or through a file and back.
        e = self.enclosed()
        r = self.x.random()
        if r < 0.3:
            return e
        if r < 0.55:
            return f"{e} {self.xpick(MONADIC_STRUCTURAL + ['DISCLOSE', 'FIRST', 'DEPTH', 'NEGATIVE', 'MAGNITUDE', 'FLOOR'])}"
        if r < 0.75:
            other = self.xpick([self.enclosed(), "(1 2 3)", "2", "'a'", "0.5"])
            word = self.xpick(DYADIC_SCALAR[:12] + ["MATCH", "CATENATE", "PICK", "TAKE", "RESHAPE", "MEMBER", "INDEXOF", "=", "<"])
            return f"{e} {other} {word}" if self.x.random() < 0.5 else f"{other} {e} {word}"
        if depth > 0 or self.infunction:
            return f"{e} MONADIC DEPTH ; EACH"
        # Files: the value saved and loaded, written and read, dumped with the
        # stack, and in a function's listing.
        name = self.xpick(FILESOFVALUES)
        v = self.xpick(VARIABLES)
        return self.xpick([
            f"{e} @{v} SET {name} SAVE {name} LOAD {v}",
            f"{e} @{v} SET {name} SAVE CLEAR @{v} FORGET {name} LOAD {v} {e} MATCH",
            f"{e} {name} WRITE {name} READ",
            f"{e} {self.enclosed()} {name} DUMPSTACK CLEAR {name} LOAD",
            f"MONADIC {e} MATCH ; @{self.xpick(FUNCTIONS)} SET {name} REMEMBER {name} LOAD",
            f"{e} {name} TEXTWRITE {name} TEXTREAD",
        ])

    def quadword(self):
        # #CT or #IO set, read and set back.
        name = self.xpick(["#CT", "#IO"])
        if self.x.random() < 0.4:
            value = self.xpick(ODDINTEGERS)
        elif self.x.random() < 0.15:
            value = self.enclosed()
        else:
            value = self.xpick(QUADVALUES)
        readers = " ".join(self.xpick(QUADREADERS) for _ in range(self.x.randint(1, 3)))
        self.quadsset = True
        back = "1" if name == "#IO" else "1e-15"
        if self.x.random() < 0.1:
            return f"{value} @{name} SET {readers} @{name} FORGET {name} {back} @{name} SET"
        return f"{value} @{name} SET {readers} {back} @{name} SET"

    def dealword(self):
        # Under an odd #IO at times; in mode split after a SEED, so that every
        # run draws the same.
        deal = f"{self.xpick(DEALARGUMENTS)} DEAL"
        if self.mode == "split" or self.x.random() < 0.5:
            deal = f"{self.xpick(['0', '1', '7', '123456789', '0.5', '-1'])} SEED {deal}"
        if self.x.random() < 0.4:
            deal = f"{self.xpick(ODDINTEGERS + DEALORIGINS)} @#IO SET {deal} 1 @#IO SET"
            self.quadsset = True
        return deal

    def sentence(self):
        start = "CLEAR " if self.r.random() < 0.8 else ""
        if self.quadsset and self.x.random() < 0.7:
            # #CT and #IO back to what they were, should an error have ended
            # the sentence that set them before it set them back (else they
            # stay for the sentences after).
            start = "1 @#IO SET 1e-15 @#CT SET . " + start
        self.quadsset = False
        if self.mode == "sanitize" and self.r.random() < 0.06:
            # Stepped from its start: the Inspect prompt comes before its first word.
            start += self.pick(["STEP ", "STEPALL "])
            self.stepped = True
        text = start + self.phrase(0, self.r.randint(1, 6))
        # Large results are mostly summed up, so that the output stays small.
        r = self.r.random()
        if r < 0.3:
            text += " " + self.pick(["+ REDUCE", "SHAPE", "DEPTH", "5 TAKE", "-3 TAKE", "MAXIMUM REDUCE", "RAVEL 7 TAKE"])
        elif r < 0.4:
            text += " COUNTSTACK"
        text += " ."
        if self.stepped:
            self.stepped = False
            text = "\n".join([text] + self.inspectlines())
        return text


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=100)
    ap.add_argument("--mode", choices=["split", "sanitize"], default="split")
    ap.add_argument("--plain", action="store_true",
                    help="without the second stream's productions (a seed's text as it was before them)")
    a = ap.parse_args()
    g = Generator(random.Random(a.seed), a.mode, None if a.plain else random.Random(f"extra {a.seed}"))
    out = [g.sentence() for _ in range(a.count)]
    print("\n".join(out))


if __name__ == "__main__":
    main()
