// Instruction names, their address-form codes and their pre-check words,
// indexed by instruction number.
#include "instructions.h"

#include <array>
#include <cstddef>
#include <initializer_list>

// Names indexed by instruction number, in 270 rows of 32 chars each. A row holds at most 31
// characters before its terminating NUL, and the longest name here, REDUCENWISELASTAXIS with 19,
// fits. Aggregate initialisation pads every shorter row with zero bytes, so each row reads as a
// NUL-terminated string. The count of 270 rows matches Addressnames and Types, so one instruction
// number indexes all three tables.
const char Instructions[270][32] = {
    "NIHIL",  // 0
    "INPUT",  // 1
    "QUOTEDIN",  // 2
    "TIME",  // 3
    "VARIABLES",  // 4
    "FUNCTIONS",  // 5
    "POSITION",  // 6
    "CONJUGATE",  // 7
    "NEGATIVE",  // 8
    "SIGNUM",  // 9
    "DIRECTION",  // 10
    "RECIPROCAL",  // 11
    "MAGNITUDE",  // 12
    "BINARY",  // 13
    "NUMBER",  // 14
    "POLAR",  // 15
    "DEG",  // 16
    "RAD",  // 17
    "CARTESIAN",  // 18
    "FLOOR",  // 19
    "CEILING",  // 20
    "TRUNCATE",  // 21
    "EXPONENTIAL",  // 22
    "NATURALLOG",  // 23
    "PITIMES",  // 24
    "FACTORIAL",  // 25
    "NOT",  // 26
    "BOOLEAN",  // 27
    "LOGICAL",  // 28
    "PROBABLY",  // 29
    "CONTRADICTION",  // 30
    "ISBOOLEAN",  // 31
    "ISLOGICAL",  // 32
    "ISBINARY",  // 33
    "ISNUMBER",  // 34
    "ISCARTESIAN",  // 35
    "ISPOLAR",  // 36
    "SEED",  // 37
    "RANDOMISE",  // 38
    "ROLL",  // 39
    "RANDOM",  // 40
    "SIN",  // 41
    "COSIN",  // 42
    "TAN",  // 43
    "COTAN",  // 44
    "SEC",  // 45
    "COSEC",  // 46
    "ASIN",  // 47
    "ACOSIN",  // 48
    "ATAN",  // 49
    "ACOTAN",  // 50
    "ASEC",  // 51
    "ACOSEC",  // 52
    "SINH",  // 53
    "COSINH",  // 54
    "TANH",  // 55
    "COTANH",  // 56
    "SECH",  // 57
    "COSECH",  // 58
    "ASINH",  // 59
    "ACOSINH",  // 60
    "ATANH",  // 61
    "ACOTANH",  // 62
    "ASECH",  // 63
    "ACOSECH",  // 64
    "SQUARE",  // 65
    "CUBE",  // 66
    "SQRT",  // 67
    "CBRT",  // 68
    "POW2",  // 69
    "POWE",  // 70
    "POW10",  // 71
    "LD",  // 72
    "LOG10",  // 73
    "OUTPUT",  // 74
    "PRINT",  // 75
    "READ",  // 76
    "TEXTREAD",  // 77
    "SAVE",  // 78
    "LOAD",  // 79
    "DUMPSTACK",  // 80
    "REMEMBER",  // 81
    "ENASCII",  // 82
    "ENCAPSULATE",  // 83
    "DEASCII",  // 84
    "DECAPSULATE",  // 85
    "RAVEL",  // 86
    "RAVELAXIS",  // 87
    "TABLE",  // 88
    "ENCLOSE",  // 89
    "ENCLOSEAXIS",  // 90
    "DISCLOSE",  // 91
    "DISCLOSEAXIS",  // 92
    "FIRST",  // 93
    "REST",  // 94
    "INTERVAL",  // 95
    "ENLIST",  // 96
    "GROUP",  // 97
    "GRADEUP",  // 98
    "GRADEDOWN",  // 99
    "MATRIXINVERSE",  // 100
    "FORMAT",  // 101
    "ASSEMBLE",  // 102
    "DISASSEMBLE",  // 103
    "MIRROR",  // 104
    "REVERSE",  // 105
    "REVERSEAXIS",  // 106
    "REVERSELASTAXIS",  // 107
    "TRANSPOSE",  // 108
    "SHAPE",  // 109
    "RANK",  // 110
    "DEPTH",  // 111
    "SLEEP",  // 112
    "WAIT",  // 113
    "EXECUTE",  // 114
    "LOOP",  // 115
    "RESULT",  // 116
    "REEVALUATE",  // 117
    "OPERATOR",  // 118
    "AT",  // 119
    "GET",  // 120
    "DO",  // 121
    "ADD",  // 122
    "SUBTRACT",  // 123
    "MULTIPLY",  // 124
    "DIVIDE",  // 125
    "RESIDUE",  // 126
    "MINIMUM",  // 127
    "MAXIMUM",  // 128
    "POWER",  // 129
    "LOGARITHM",  // 130
    "CIRCULAR",  // 131
    "BINOMIAL",  // 132
    "AND",  // 133
    "OR",  // 134
    "NAND",  // 135
    "NOR",  // 136
    "STRONGAND",  // 137
    "STRONGOR",  // 138
    "STRONGNAND",  // 139
    "STRONGNOR",  // 140
    "IDENTICAL",  // 141
    "NOTIDENTICAL",  // 142
    "LESS",  // 143
    "NOTGREATER",  // 144
    "EQUIVALENT",  // 145
    "NOTLESS",  // 146
    "GREATER",  // 147
    "NOTEQUIVALENT",  // 148
    "WRITE",  // 149
    "APPEND",  // 150
    "TEXTWRITE",  // 151
    "TEXTAPPEND",  // 152
    "OPEN",  // 153
    "CLOSE",  // 154
    "DATAIN",  // 155
    "DATAOUT",  // 156
    "SEEK",  // 157
    "REWIND",  // 158
    "STREAMEDIT",  // 159
    "RESHAPE",  // 160
    "CATENATE",  // 161
    "CATENATEAXIS",  // 162
    "CATENATELASTAXIS",  // 163
    "LAMINATE",  // 164
    "PARTITION",  // 165
    "PARTITIONAXIS",  // 166
    "PICK",  // 167
    "DROP",  // 168
    "DROPAXIS",  // 169
    "TAKE",  // 170
    "TAKEAXIS",  // 171
    "WITHOUT",  // 172
    "INDEXOF",  // 173
    "MEMBER",  // 174
    "GRADEUPCOLLATING",  // 175
    "GRADEDOWNCOLLATING",  // 176
    "DEAL",  // 177
    "FIND",  // 178
    "ENCODE",  // 179
    "DECODE",  // 180
    "MATRIXDIVIDE",  // 181
    "MATCH",  // 182
    "FORMATSPECIFIED",  // 183
    "INDEXED",  // 184
    "INDEXEDAXIS",  // 185
    "INDEX",  // 186
    "INDEXAXIS",  // 187
    "EXPAND",  // 188
    "EXPANDAXIS",  // 189
    "EXPANDLASTAXIS",  // 190
    "OUTERPRODUCT",  // 191
    "INNERPRODUCT",  // 192
    "SCAN",  // 193
    "SCANAXIS",  // 194
    "SCANLASTAXIS",  // 195
    "REDUCE",  // 196
    "REDUCEAXIS",  // 197
    "REDUCELASTAXIS",  // 198
    "REDUCENWISE",  // 199
    "REDUCENWISEAXIS",  // 200
    "REDUCENWISELASTAXIS",  // 201
    "COMPRESS",  // 202
    "COMPRESSAXIS",  // 203
    "COMPRESSLASTAXIS",  // 204
    "REPLICATE",  // 205
    "REPLICATEAXIS",  // 206
    "REPLICATELASTAXIS",  // 207
    "ROTATE",  // 208
    "ROTATEAXIS",  // 209
    "ROTATELASTAXIS",  // 210
    "TRANSPOSEGENERAL",  // 211
    "INTRODUCE",  // 212
    "EXTRODUCE",  // 213
    "MASK",  // 214
    "EACH",  // 215
    "CONTEXT",  // 216
    "ASSIGN",  // 217
    "SET",  // 218
    "FORGET",  // 219
    "IF",  // 220
    "CLEAR",  // 221
    "DISCARD",  // 222
    "RIGHT",  // 223
    "SWAP",  // 224
    "MARK",  // 225
    "COLLECT",  // 226
    "DISPERSE",  // 227
    "COUNTSTACK",  // 228
    "COUNTTOMARK",  // 229
    "CLEARTOMARK",  // 230
    "DIP",  // 231
    "DEEP",  // 232
    "PEEK",  // 233
    "POKE",  // 234
    "GOTO",  // 235
    "JUMP",  // 236
    "CHECK",  // 237
    "WIPE",  // 238
    "DUPLICATE",  // 239
    "RETURN",  // 240
    "YIELD",  // 241
    "YIELDTO",  // 242
    "FUNCTIONEND",  // 243
    "PARALLEL",  // 244
    "SERIAL",  // 245
    "OPTIMISED",  // 246
    "NOOP",  // 247
    "PREFIX",  // 248
    "INFIX",  // 249
    "TRACE",  // 250
    "STEP",  // 251
    "RUN",  // 252
    "EDIT",  // 253
    "CALL",  // 254
    "ENDPROCESS",  // 255
    "WRAP",  // 256
    "REFLECT",  // 257
    "EXACT",  // 258
    "IF_YES",  // 259
    "IF_NO",  // 260
    "BASIC",  // 261
    "PREVIOUS",  // 262
    "SMALL",  // 263
    "LARGE",  // 264
    "SGIG",  // 265
    "SAIG",  // 266
    "SAIL",  // 267
    "SLIL",  // 268
    "",  // 269
};

// Two bytes each, first byte first; entries 264 to 269 are two zero bytes.
const char Addressnames[270][3] = {
    {0x6e, 0x69},  // 0 NIHIL
    {0x69, 0x71},  // 1 INPUT
    {0x69, 0x74},  // 2 QUOTEDIN
    {0x73, 0x76},  // 3 TIME
    {0x73, 0x66},  // 4 VARIABLES
    {0x6e, 0x70},  // 5 FUNCTIONS
    {0x2b, 0x60},  // 6 POSITION
    {0x2d, 0x60},  // 7 CONJUGATE
    {0x67, 0x73},  // 8 NEGATIVE
    {0x72, 0x64},  // 9 SIGNUM
    {0x2f, 0x60},  // 10 DIRECTION
    {0x7c, 0x60},  // 11 RECIPROCAL
    {0x69, 0x62},  // 12 MAGNITUDE
    {0x75, 0x6e},  // 13 BINARY
    {0x6f, 0x70},  // 14 NUMBER
    {0x47, 0x64},  // 15 POLAR
    {0x44, 0x72},  // 16 DEG
    {0x61, 0x63},  // 17 RAD
    {0x6c, 0x66},  // 18 CARTESIAN
    {0x65, 0x63},  // 19 FLOOR
    {0x52, 0x74},  // 20 CEILING
    {0x5e, 0x60},  // 21 TRUNCATE
    {0x6e, 0x6c},  // 22 EXPONENTIAL
    {0x69, 0x70},  // 23 NATURALLOG
    {0x21, 0x60},  // 24 PITIMES
    {0x7e, 0x60},  // 25 FACTORIAL
    {0x62, 0x60},  // 26 NOT
    {0x6c, 0x60},  // 27 BOOLEAN
    {0x72, 0x70},  // 28 LOGICAL
    {0x3c, 0x3e},  // 29 PROBABLY
    {0x62, 0x69},  // 30 CONTRADICTION
    {0x6c, 0x69},  // 31 ISBOOLEAN
    {0x42, 0x69},  // 32 ISLOGICAL
    {0x4e, 0x69},  // 33 ISBINARY
    {0x63, 0x69},  // 34 ISNUMBER
    {0x50, 0x69},  // 35 ISCARTESIAN
    {0x3f, 0x3d},  // 36 ISPOLAR
    {0x3f, 0x72},  // 37 SEED
    {0x3f, 0x60},  // 38 RANDOMISE
    {0x3f, 0x22},  // 39 ROLL
    {0x31, 0x63},  // 40 RANDOM
    {0x32, 0x63},  // 41 SIN
    {0x33, 0x63},  // 42 COSIN
    {0x34, 0x63},  // 43 TAN
    {0x35, 0x63},  // 44 COTAN
    {0x36, 0x63},  // 45 SEC
    {0x37, 0x63},  // 46 COSEC
    {0x38, 0x63},  // 47 ASIN
    {0x39, 0x63},  // 48 ACOSIN
    {0x41, 0x63},  // 49 ATAN
    {0x42, 0x63},  // 50 ACOTAN
    {0x43, 0x63},  // 51 ASEC
    {0x44, 0x63},  // 52 ACOSEC
    {0x45, 0x63},  // 53 SINH
    {0x46, 0x63},  // 54 COSINH
    {0x47, 0x63},  // 55 TANH
    {0x48, 0x63},  // 56 COTANH
    {0x49, 0x63},  // 57 SECH
    {0x4a, 0x63},  // 58 COSECH
    {0x4b, 0x63},  // 59 ASINH
    {0x4c, 0x63},  // 60 ACOSINH
    {0x4d, 0x63},  // 61 ATANH
    {0x4e, 0x63},  // 62 ACOTANH
    {0x4f, 0x63},  // 63 ASECH
    {0x71, 0x73},  // 64 ACOSECH
    {0x62, 0x63},  // 65 SQUARE
    {0x72, 0x73},  // 66 CUBE
    {0x72, 0x63},  // 67 SQRT
    {0x32, 0x70},  // 68 CBRT
    {0x65, 0x70},  // 69 POW2
    {0x31, 0x70},  // 70 POWE
    {0x64, 0x6c},  // 71 POW10
    {0x67, 0x6c},  // 72 LD
    {0x74, 0x6f},  // 73 LOG10
    {0x74, 0x70},  // 74 OUTPUT
    {0x64, 0x72},  // 75 PRINT
    {0x72, 0x74},  // 76 READ
    {0x76, 0x73},  // 77 TEXTREAD
    {0x61, 0x6c},  // 78 SAVE
    {0x73, 0x64},  // 79 LOAD
    {0x65, 0x72},  // 80 DUMPSTACK
    {0x41, 0x65},  // 81 REMEMBER
    {0x63, 0x65},  // 82 ENASCII
    {0x41, 0x64},  // 83 ENCAPSULATE
    {0x63, 0x64},  // 84 DEASCII
    {0x2c, 0x60},  // 85 DECAPSULATE
    {0x61, 0x2c},  // 86 RAVEL
    {0x62, 0x74},  // 87 RAVELAXIS
    {0x6e, 0x65},  // 88 TABLE
    {0x6d, 0x65},  // 89 ENCLOSE
    {0x69, 0x64},  // 90 ENCLOSEAXIS
    {0x6a, 0x64},  // 91 DISCLOSE
    {0x31, 0x60},  // 92 DISCLOSEAXIS
    {0x72, 0x60},  // 93 FIRST
    {0x69, 0x60},  // 94 REST
    {0x65, 0x60},  // 95 INTERVAL
    {0x72, 0x67},  // 96 ENLIST
    {0x75, 0x67},  // 97 GROUP
    {0x64, 0x67},  // 98 GRADEUP
    {0x69, 0x6d},  // 99 GRADEDOWN
    {0x6d, 0x66},  // 100 MATRIXINVERSE
    {0x73, 0x61},  // 101 FORMAT
    {0x61, 0x64},  // 102 ASSEMBLE
    {0x72, 0x6d},  // 103 DISASSEMBLE
    {0x76, 0x72},  // 104 MIRROR
    {0x77, 0x72},  // 105 REVERSE
    {0x78, 0x72},  // 106 REVERSEAXIS
    {0x70, 0x74},  // 107 REVERSELASTAXIS
    {0x70, 0x73},  // 108 TRANSPOSE
    {0x6b, 0x72},  // 109 SHAPE
    {0x74, 0x64},  // 110 RANK
    {0x6c, 0x73},  // 111 DEPTH
    {0x54, 0x57},  // 112 SLEEP
    {0x21, 0x65},  // 113 WAIT
    {0x21, 0x6c},  // 114 EXECUTE
    {0x21, 0x72},  // 115 LOOP
    {0x21, 0x76},  // 116 RESULT
    {0x50, 0x6f},  // 117 REEVALUATE
    {0x74, 0x61},  // 118 OPERATOR
    {0x74, 0x67},  // 119 AT
    {0x6f, 0x64},  // 120 GET
    {0x2b, 0x20},  // 121 DO
    {0x2d, 0x20},  // 122 ADD
    {0x2a, 0x20},  // 123 SUBTRACT
    {0x2f, 0x20},  // 124 MULTIPLY
    {0x7c, 0x20},  // 125 DIVIDE
    {0x6e, 0x6d},  // 126 RESIDUE
    {0x78, 0x6d},  // 127 MINIMUM
    {0x2a, 0x2a},  // 128 MAXIMUM
    {0x6c, 0x20},  // 129 POWER
    {0x63, 0x20},  // 130 LOGARITHM
    {0x21, 0x20},  // 131 CIRCULAR
    {0x5e, 0x20},  // 132 BINOMIAL
    {0x76, 0x20},  // 133 AND
    {0x5e, 0x7e},  // 134 OR
    {0x76, 0x7e},  // 135 NAND
    {0x5e, 0x21},  // 136 NOR
    {0x76, 0x21},  // 137 STRONGAND
    {0x6e, 0x21},  // 138 STRONGOR
    {0x6d, 0x21},  // 139 STRONGNAND
    {0x3d, 0x3d},  // 140 STRONGNOR
    {0x3d, 0x7e},  // 141 IDENTICAL
    {0x3c, 0x20},  // 142 NOTIDENTICAL
    {0x3e, 0x7e},  // 143 LESS
    {0x3d, 0x20},  // 144 NOTGREATER
    {0x3c, 0x7e},  // 145 EQUIVALENT
    {0x3e, 0x20},  // 146 NOTLESS
    {0x3d, 0x6e},  // 147 GREATER
    {0x74, 0x77},  // 148 NOTEQUIVALENT
    {0x64, 0x61},  // 149 WRITE
    {0x77, 0x74},  // 150 APPEND
    {0x61, 0x74},  // 151 TEXTWRITE
    {0x4f, 0x46},  // 152 TEXTAPPEND
    {0x43, 0x46},  // 153 OPEN
    {0x49, 0x46},  // 154 CLOSE
    {0x57, 0x46},  // 155 DATAIN
    {0x53, 0x46},  // 156 DATAOUT
    {0x52, 0x46},  // 157 SEEK
    {0x44, 0x53},  // 158 REWIND
    {0x72, 0x20},  // 159 STREAMEDIT
    {0x2c, 0x20},  // 160 RESHAPE
    {0x61, 0x2c},  // 161 CATENATE
    {0x62, 0x2c},  // 162 CATENATEAXIS
    {0x6d, 0x6c},  // 163 CATENATELASTAXIS
    {0x54, 0x70},  // 164 LAMINATE
    {0x75, 0x70},  // 165 PARTITION
    {0x6b, 0x70},  // 166 PARTITIONAXIS
    {0x70, 0x64},  // 167 PICK
    {0x71, 0x64},  // 168 DROP
    {0x6b, 0x74},  // 169 DROPAXIS
    {0x6c, 0x74},  // 170 TAKE
    {0x68, 0x77},  // 171 TAKEAXIS
    {0x6f, 0x69},  // 172 WITHOUT
    {0x6d, 0x6d},  // 173 INDEXOF
    {0x63, 0x67},  // 174 MEMBER
    {0x44, 0x67},  // 175 GRADEUPCOLLATING
    {0x3f, 0x78},  // 176 GRADEDOWNCOLLATING
    {0x64, 0x66},  // 177 DEAL
    {0x64, 0x65},  // 178 FIND
    {0x64, 0x64},  // 179 ENCODE
    {0x64, 0x6d},  // 180 DECODE
    {0x61, 0x6d},  // 181 MATRIXDIVIDE
    {0x66, 0x66},  // 182 MATCH
    {0x67, 0x69},  // 183 FORMATSPECIFIED
    {0x68, 0x69},  // 184 INDEXED
    {0x78, 0x69},  // 185 INDEXEDAXIS
    {0x79, 0x69},  // 186 INDEX
    {0x78, 0x65},  // 187 INDEXAXIS
    {0x79, 0x65},  // 188 EXPAND
    {0x7a, 0x65},  // 189 EXPANDAXIS
    {0x70, 0x6f},  // 190 EXPANDLASTAXIS
    {0x70, 0x69},  // 191 OUTERPRODUCT
    {0x5c, 0x5c},  // 192 INNERPRODUCT
    {0x61, 0x5c},  // 193 SCAN
    {0x6c, 0x5c},  // 194 SCANAXIS
    {0x2f, 0x2f},  // 195 SCANLASTAXIS
    {0x61, 0x2f},  // 196 REDUCE
    {0x6c, 0x2f},  // 197 REDUCEAXIS
    {0x6e, 0x2f},  // 198 REDUCELASTAXIS
    {0x6d, 0x2f},  // 199 REDUCENWISE
    {0x6f, 0x2f},  // 200 REDUCENWISEAXIS
    {0x71, 0x71},  // 201 REDUCENWISELASTAXIS
    {0x61, 0x71},  // 202 COMPRESS
    {0x6c, 0x71},  // 203 COMPRESSAXIS
    {0x70, 0x2f},  // 204 COMPRESSLASTAXIS
    {0x71, 0x2f},  // 205 REPLICATE
    {0x72, 0x2f},  // 206 REPLICATEAXIS
    {0x6f, 0x72},  // 207 REPLICATELASTAXIS
    {0x70, 0x72},  // 208 ROTATE
    {0x71, 0x72},  // 209 ROTATEAXIS
    {0x67, 0x74},  // 210 ROTATELASTAXIS
    {0x74, 0x69},  // 211 TRANSPOSEGENERAL
    {0x74, 0x65},  // 212 INTRODUCE
    {0x73, 0x6d},  // 213 EXTRODUCE
    {0x61, 0x65},  // 214 MASK
    {0x74, 0x63},  // 215 EACH
    {0x53, 0x61},  // 216 CONTEXT
    {0x74, 0x73},  // 217 ASSIGN
    {0x6f, 0x66},  // 218 SET
    {0x66, 0x69},  // 219 FORGET
    {0x6c, 0x63},  // 220 IF
    {0x43, 0x64},  // 221 CLEAR
    {0x69, 0x72},  // 222 DISCARD
    {0x77, 0x73},  // 223 RIGHT
    {0x6b, 0x6d},  // 224 SWAP
    {0x74, 0x43},  // 225 MARK
    {0x73, 0x44},  // 226 COLLECT
    {0x73, 0x74},  // 227 DISPERSE
    {0x74, 0x74},  // 228 COUNTSTACK
    {0x6d, 0x63},  // 229 COUNTTOMARK
    {0x49, 0x64},  // 230 CLEARTOMARK
    {0x49, 0x44},  // 231 DIP
    {0x49, 0x50},  // 232 DEEP
    {0x4f, 0x50},  // 233 PEEK
    {0x6f, 0x67},  // 234 POKE
    {0x70, 0x6a},  // 235 GOTO
    {0x68, 0x63},  // 236 JUMP
    {0x70, 0x77},  // 237 CHECK
    {0x6c, 0x64},  // 238 WIPE
    {0x74, 0x72},  // 239 DUPLICATE
    {0x69, 0x79},  // 240 RETURN
    {0x74, 0x79},  // 241 YIELD
    {0x20, 0x3b},  // 242 YIELDTO
    {0x7c, 0x7c},  // 243 FUNCTIONEND
    {0x7c, 0x21},  // 244 PARALLEL
    {0x21, 0x21},  // 245 SERIAL
    {0x2d, 0x2d},  // 246 OPTIMISED
    {0x46, 0x70},  // 247 NOOP
    {0x46, 0x69},  // 248 PREFIX
    {0x20, 0x20},  // 249 INFIX
    {0x20, 0x20},  // 250 TRACE
    {0x20, 0x20},  // 251 STEP
    {0x44, 0x45},  // 252 RUN
    {0x41, 0x43},  // 253 EDIT
    {0x46, 0x4f},  // 254 CALL
    {0x6f, 0x6f},  // 255 ENDPROCESS
    {0x69, 0x69},  // 256 WRAP
    {0x78, 0x78},  // 257 REFLECT
    {0x79, 0x3f},  // 258 EXACT
    {0x6e, 0x3f},  // 259 IF_YES
    {0x5f, 0x5f},  // 260 IF_NO
    {0x5e, 0x5e},  // 261 BASIC
    {0x73, 0x73},  // 262 PREVIOUS
    {0x6c, 0x6c},  // 263 SMALL
    {0x00, 0x00},  // 264 LARGE
    {0x00, 0x00},  // 265 SGIG
    {0x00, 0x00},  // 266 SAIG
    {0x00, 0x00},  // 267 SAIL
    {0x00, 0x00},  // 268 SLIL
    {0x00, 0x00},  // 269 
};

namespace {

// Builds the pre-check words at compile time, one word per instruction number. It starts from all
// zeros and writes each group's word into the entries of the codes named for that group. The calls
// run from top to bottom, so a code named in two groups keeps the word of the later call. A code
// named in no call keeps 0, the same word as the codes of the first group.
constexpr std::array<uint32_t, 270> buildtypes() {
    // Value-initialised with t{}, so every entry starts as 0. This is also needed because the
    // function is constexpr: reading an element that was never initialised is not allowed in a
    // constant evaluation.
    std::array<uint32_t, 270> t{};
    // Writes the word w to each listed code, in list order. It captures t by reference, so its
    // writes land in the array that is returned. With an empty list it writes nothing.
    auto set = [&t](uint32_t w, std::initializer_list<int> codes) {
        // The int code is converted to std::size_t to index t. Each code must lie from 0 to 269,
        // within the 270 entries of t.
        for (int c : codes) t[std::size_t(c)] = w;
    };
    // Writes w to every code from 'from' through 'to', both ends included. It relies on the op
    // numbering placing the whole run contiguously. When from is greater than to the loop writes
    // nothing. For example, range(10, 5, 7) writes entries 5, 6 and 7.
    auto range = [&t](uint32_t w, int from, int to) {
        // Counts with an int to match the op codes. The upper bound 'to' is included by the <=
        // test.
        for (int c = from; c <= to; ++c) t[std::size_t(c)] = w;
    };
    using namespace op;
    set(0, {CONTEXT, DISPERSE, COUNTSTACK, COUNTTOMARK, SGIG, SAIG, SAIL, SLIL});
    set(1, {CLEAR, DISCARD, RIGHT, SWAP, MARK, COLLECT, CLEARTOMARK, EDIT, CALL, ENDPROCESS});
    set(2, {TRACE, RUN});
    set(3, {STEP});
    set(4, {INPUT, QUOTEDIN, TIME, VARIABLES, FUNCTIONS, RANDOMISE});
    set(6, {NIHIL, WAIT, RETURN, YIELD, FUNCTIONEND, NOOP, PREFIX, INFIX});
    set(7, {WIPE});
    set(10, {POSITION, ROLL, RANDOM});
    // Everything from CONJUGATE through ISPOLAR gets word 10; by the Instructions table that is
    // entries 7 to 36, 30 codes. POSITION just before the run is set separately to 10 above. SEED
    // and RANDOMISE just after it lie outside this run and keep the words of their own calls, 12
    // and 4.
    range(10, CONJUGATE, ISPOLAR);
    // SIN through CBRT gets word 10; by the Instructions table that is entries 41 to 68.
    range(10, SIN, CBRT);
    // POW2 through LOG10 gets word 10; by the Instructions table that is entries 69 to 73. Since
    // CBRT at 68 is followed directly by POW2 at 69, this run and the one above together give 10
    // to every code from 41 to 73.
    range(10, POW2, LOG10);
    set(12, {SEED, READ, TEXTREAD, LOAD, RAVEL, TABLE, ENCLOSE, INTERVAL, FORMAT, SHAPE, RANK, REWIND});
    set(13, {OUTPUT, PRINT, SAVE, DUMPSTACK, REMEMBER, ENASCII, ENCAPSULATE, DEASCII, DECAPSULATE,
             RAVELAXIS, ENCLOSEAXIS, DISCLOSE, DISCLOSEAXIS, FIRST, REST, ENLIST, GRADEUP, GRADEDOWN,
             MATRIXINVERSE, ASSEMBLE, DISASSEMBLE, MIRROR, REVERSE, REVERSEAXIS, REVERSELASTAXIS,
             TRANSPOSE, DEPTH, CLOSE, SCAN, SCANLASTAXIS, REDUCE, REDUCELASTAXIS});
    set(14, {SLEEP, EXECUTE, RESULT, REEVALUATE, OPERATOR, GET, DO, GOTO, JUMP, CHECK, YIELDTO, SERIAL});
    set(15, {AT, FORGET, PEEK, DUPLICATE, PARALLEL});
    // ADD through NOTEQUIVALENT gets word 18. By the Instructions table that is entries 122 to
    // 148, 27 codes, running from the arithmetic names through the logical ones to the
    // comparisons.
    range(18, ADD, NOTEQUIVALENT);
    set(20, {GROUP, OPEN, DATAIN, SEEK, INDEXED, INDEXEDAXIS, INDEX, INDEXAXIS});
    set(21, {WRITE, APPEND, TEXTWRITE, TEXTAPPEND, DATAOUT, STREAMEDIT, RESHAPE, CATENATE,
             CATENATEAXIS, CATENATELASTAXIS, LAMINATE, PARTITION, PARTITIONAXIS, PICK, DROP, DROPAXIS,
             TAKE, TAKEAXIS, WITHOUT, INDEXOF, MEMBER, GRADEUPCOLLATING, GRADEDOWNCOLLATING, DEAL, FIND,
             ENCODE, DECODE, MATRIXDIVIDE, MATCH, FORMATSPECIFIED, EXPAND, EXPANDAXIS, EXPANDLASTAXIS,
             OUTERPRODUCT, INNERPRODUCT, SCANAXIS, REDUCEAXIS, REDUCENWISE, REDUCENWISEAXIS,
             REDUCENWISELASTAXIS, COMPRESS, COMPRESSAXIS, COMPRESSLASTAXIS, REPLICATE, REPLICATEAXIS,
             REPLICATELASTAXIS, ROTATE, ROTATEAXIS, ROTATELASTAXIS, TRANSPOSEGENERAL});
    set(22, {LOOP, EACH, IF, DIP});
    set(23, {ASSIGN, SET, POKE});
    set(28, {INTRODUCE, EXTRODUCE});
    set(30, {MASK, DEEP});
    set(35, {OPTIMISED});
    set(36, {WRAP, REFLECT, EXACT, IF_YES, IF_NO, BASIC, PREVIOUS, SMALL, LARGE});
    // Returned by value. Since the function is constexpr and every step above is a constant
    // expression, the whole array can initialise Types at compile time.
    return t;
}

}  // namespace

// constinit has the compiler require constant initialisation. Types therefore holds its words
// before any dynamic initialiser runs, and code run during the static initialisation of other
// files can read it with no dependence on initialisation order. It has one entry per instruction
// number, alongside the 270 rows of Instructions and Addressnames.
constinit const std::array<uint32_t, 270> Types = buildtypes();
