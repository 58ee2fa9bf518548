#!/usr/bin/env python3
"""Random sentences over the whole language, for property and sanitizer tests.

    sentences.py [--seed N] [--count N] [--mode split|sanitize]

Writes COUNT sentences, one a line, each ending with a full stop, built from a
random generator seeded with SEED (the same seed gives the same text). Every
word family takes part: literals of every kind, the scalar functions, shape
and selection words, REDUCE and the other operator forms, the stack words,
variables, user functions with locals and labels, memo (RESULT, REEVALUATE),
DIP, DEEP, EACH, MASK, LOOP, EXECUTE and DO of text, conditions, and the file
words on names in the current directory (run it in a scratch directory).

Mode split leaves out what may give different output from run to run or
between a serial and a split run by design: times, sleeps, the generators of
random numbers (ROLL, RANDOM, DEAL, CHECK of a probability; BOOLEAN and
PROBABLY, which draw for a half or a probability, become LOGICAL and ISLOGICAL,
so that a seed's other words stay the same), the words that read standard
input, stepping, the editor, PARALLEL and SERIAL, and the end of the session.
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


class Generator:
    def __init__(self, rng, mode):
        self.r = rng
        self.mode = mode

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
            if self.r.random() < 0.45:
                words.append(self.value())
            words.append(self.word(depth))
        return " ".join(words)

    def sentence(self):
        start = "CLEAR " if self.r.random() < 0.8 else ""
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
    a = ap.parse_args()
    g = Generator(random.Random(a.seed), a.mode)
    out = [g.sentence() for _ in range(a.count)]
    print("\n".join(out))


if __name__ == "__main__":
    main()
