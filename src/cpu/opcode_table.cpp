/*
 * Keeps the processor's instruction rows in one compile-time table, checks them at compile time,
 * and answers lookups by exact opcode and by first instruction byte. The rows are checked by
 * rowsAreWellFormed: opcodes must ascend, each length must match its operand kind, and the flow
 * and role columns must fit the kind, so a bad row stops the build. From the rows, two 256-entry
 * arrays are built at compile time. rowIndex maps an exact opcode to its row. firstByteIndex first
 * folds the LP range 80..BF onto 80 and the CAL range E0..FF onto E0. The decoder reads through
 * opcodeOfFirstByte, the mnemonic index walks opcodeTable in row order, and findOpcode serves
 * exact opcode keys without folding.
 */
#include "cpu/opcode_table.h"

#include <array>
#include <cstddef>

namespace {

using K = OperandKind;
using F = FlowClass;
using R = OperandRole;
using E = RegisterEffect;

// clang-format off
constexpr std::array<std::string_view, 28> cycleTexts = {
    "",      "1",     "2",     "3",     "4",     "5",     "6",
    "7",     "8",     "9",     "10",    "1+4xI", "4+3xI", "5+I",
    "5+2xI", "5+2xJ", "5+4xI", "5+4xJ", "12",    "6+n",   "6+3xI",
    "6+3xJ", "7+3xI", "7",     "7+6xI", "7+6xJ", "10",    "11+4xI",
};

// Rows in ascending opcode order. 80 stands for 80..BF ("LP") and E0 for E0..FF ("CAL").
constexpr std::array<OpcodeEntry, 137> rows = {{
    {0x00, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "LII",   "I=%02Xh"},
    {0x01, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "LIJ",   "J=%02Xh"},
    {0x02, 2, K::immediate8,       F::none,  R::immediate,      E::loadsA,           4, "LIA",   "A=%02Xh"},
    {0x03, 2, K::immediate8,       F::none,  R::immediate,      E::loadsB,           4, "LIB",   "B=%02Xh"},
    {0x04, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        6, "IX",    "X=X+1, DP=X"},
    {0x05, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        6, "DX",    "X=X-1, DP=X"},
    {0x06, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        6, "IY",    "Y=Y+1, DP=Y"},
    {0x07, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        6, "DY",    "Y=Y-1, DP=Y"},
    {0x08, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       14, "MVW",   "(P)=(Q), P=P+1, Q=Q+1, I+1 bytes"},
    {0x09, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       20, "EXW",   "(P)<->(Q), P=P+1, Q=Q+1, I+1 bytes"},
    {0x0A, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       15, "MVB",   "(P)=(Q), P=P+1, Q=Q+1, J+1 bytes"},
    {0x0B, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       21, "EXB",   "(P)<->(Q), P=P+1, Q=Q+1, J+1 bytes"},
    {0x0C, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       22, "ADN",   "(P)=(P)+A, P=P-1"},
    {0x0D, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       22, "SBN",   "(P)=(P)-A, P=P-1"},
    {0x0E, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       22, "ADW",   "(P)=(P)+(Q), P=P-1, Q=Q-1"},
    {0x0F, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       22, "SBW",   "(P)=(P)-(Q), P=P-1, Q=Q-1"},
    {0x10, 3, K::immediate16,      F::none,  R::address,        E::loadsDP,          8, "LIDP",  "DP=%04Xh"},
    {0x11, 2, K::immediate8,       F::none,  R::immediate,      E::loadsDPLow,       5, "LIDL",  "DPl=%02Xh"},
    {0x12, 2, K::immediate8,       F::none,  R::registerNumber, E::forgetsAB,        4, "LIP",   "P=%02Xh"},
    {0x13, 2, K::immediate8,       F::none,  R::registerNumber, E::forgetsAB,        4, "LIQ",   "Q=%02Xh"},
    {0x14, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        5, "ADB",   "[P+1,P]=[P+1,P]+[BA]"},
    {0x15, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        5, "SBB",   "[P+1,P]=[P+1,P]-[BA]"},
    {0x18, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       16, "MVWD",  "(P)=(DP), P=P+1, DP=DP+1 I+1 bytes"},
    {0x19, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       24, "EXWD",  "(P)<->(DP), P=P+1, DP=DP+1 I+1 bytes"},
    {0x1A, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       17, "MVBD",  "(P)=(DP), P=P+1, DP=DP+1 J+1 bytes"},
    {0x1B, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       25, "EXBD",  "(P)<->(DP), P=P+1, DP=DP+1 J+1 bytes"},
    {0x1C, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       13, "SRW",   "[P,P+1] SHIFT RIGHT (4bit) I+1 bytes"},
    {0x1D, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       13, "SLW",   "[P,P+1] SHIFT LEFT (4bit)  I+1 bytes"},
    {0x1E, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       13, "FILM",  "(P)=A, P=P+1 I+1 bytes"},
    {0x1F, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       12, "FILD",  "(DP)=A, (DP)=(DP)+1 I+1 bytes"},
    {0x20, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "LDP",   "A=P"},
    {0x21, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "LDQ",   "A=Q"},
    {0x22, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "LDR",   "A=R"},
    {0x23, 1, K::implied,          F::none,  R::none,           E::clearsA,          2, "CLRA",  "A=00h"},
    {0x24, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        7, "IXL",   "X=X+1, DP=X, A=(DP)"},
    {0x25, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        7, "DXL",   "X=X-1, DP=X, A=(DP)"},
    {0x26, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        7, "IYS",   "Y=Y+1, DP=Y, (DP)=A"},
    {0x27, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        7, "DYS",   "Y=Y-1, DP=Y, (DP)=A"},
    {0x28, 2, K::relativeForward,  F::branch,R::address,        E::forgetsAB,       23, "JRNZP", "IF Z=0 JUMP $%04X"},
    {0x29, 2, K::relativeBackward, F::branch,R::address,        E::forgetsAB,       23, "JRNZM", "IF Z=0 JUMP $%04X"},
    {0x2A, 2, K::relativeForward,  F::branch,R::address,        E::forgetsAB,       23, "JRNCP", "IF C=0 JUMP $%04X"},
    {0x2B, 2, K::relativeBackward, F::branch,R::address,        E::forgetsAB,       23, "JRNCM", "IF C=0 JUMP $%04X"},
    {0x2C, 2, K::relativeForward,  F::jump,  R::address,        E::forgetsAB,        7, "JRP",   "JUMP $%04X"},
    {0x2D, 2, K::relativeBackward, F::jump,  R::address,        E::forgetsAB,        7, "JRM",   "JUMP $%04X"},
    {0x2F, 2, K::relativeBackward, F::branch,R::address,        E::forgetsAB,       26, "LOOP",  "(R)<-(R)-1:IF C=0 JUMP $%04X"},
    {0x30, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "STP",   "P=A"},
    {0x31, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "STQ",   "Q=A"},
    {0x32, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "STR",   "R=A"},
    {0x34, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "PUSH",  "PUSH A"},
    {0x35, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       27, "MVWP",  "Reads internal ROM.(DATA)"},
    {0x37, 1, K::implied,          F::ret,   R::none,           E::forgetsAB,        4, "RTN",   "RETURN"},
    {0x38, 2, K::relativeForward,  F::branch,R::address,        E::forgetsAB,       23, "JRZP",  "IF Z=1 JUMP $%04X"},
    {0x39, 2, K::relativeBackward, F::branch,R::address,        E::forgetsAB,       23, "JRZM",  "IF Z=1 JUMP $%04X"},
    {0x3A, 2, K::relativeForward,  F::branch,R::address,        E::forgetsAB,       23, "JRCP",  "IF C=1 JUMP $%04X"},
    {0x3B, 2, K::relativeBackward, F::branch,R::address,        E::forgetsAB,       23, "JRCM",  "IF C=1 JUMP $%04X"},
    {0x40, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCI",  "I=I+1"},
    {0x41, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECI",  "I=I-1"},
    {0x42, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCA",  "A=A+1"},
    {0x43, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECA",  "A=A-1"},
    {0x44, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "ADM",   "(P)=(P)+A"},
    {0x45, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "SBM",   "(P)=(P)-A"},
    {0x46, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "ANMA",  "(P)=(P) AND A"},
    {0x47, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "ORMA",  "(P)=(P) OR A"},
    {0x48, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCK",  "K=K+1"},
    {0x49, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECK",  "K=K-1"},
    {0x4A, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCM",  "M=M+1"},
    {0x4B, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECM",  "M=M-1"},
    {0x4C, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "INA",   "A=IA Port"},
    {0x4D, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "NOPW",  "NO OPERATION"},
    {0x4E, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,       19, "WAIT",  "WAIT %02Xh"},
    {0x4F, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       11, "CUP",   "unknown"},
    {0x50, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "INCP",  "P=P+1"},
    {0x51, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "DECP",  "P=P-1"},
    {0x52, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "STD",   "(DP)=A"},
    {0x53, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "MVDM",  "(DP)=(P)"},
    {0x54, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "READM", "(P)=(PC+1)"},
    {0x55, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "MVMD",  "(P)=(DP)"},
    {0x56, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "READ",  "A=(PC+1)"},
    {0x57, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "LDD",   "A=(DP)"},
    {0x58, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "SWP",   "A1-4 <-> A5-8"},
    {0x59, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "LDM",   "A=(P)"},
    {0x5A, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "SL",    "SHIFT LEFT A"},
    {0x5B, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "POP",   "POP A"},
    {0x5D, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "OUTA",  "IA Port=(&5C)"},
    {0x5F, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "OUTF",  "F0 Port=(&5E)"},
    {0x60, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "ANIM",  "(P)=(P) AND %02Xh"},
    {0x61, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "ORIM",  "(P)=(P) OR %02Xh"},
    {0x62, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "TSIM",  "Z=(P) AND %02Xh"},
    {0x63, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "CPIM",  "Z,C=(P)-%02Xh"},
    {0x64, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "ANIA",  "A=A AND %02Xh"},
    {0x65, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "ORIA",  "A=A OR %02Xh"},
    {0x66, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "TSIA",  "Z=A AND %02Xh"},
    {0x67, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "CPIA",  "Z,C=A-%02Xh"},
    {0x69, 1, K::caseTableStart,   F::table, R::none,           E::forgetsAB,        2, "CASE2", "ON A GOTO..."},
    {0x6B, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "TEST",  "TEST=%02Xh"},
    {0x6F, 1, K::implied,          F::none,  R::none,           E::forgetsAB,       11, "CDN",   "unknown"},
    {0x70, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "ADIM",  "(P)=(P)+%02Xh"},
    {0x71, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        4, "SBIM",  "(P)=(P)-%02Xh"},
    {0x72, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        2, "LIIH",  "I=H,H=%02Xh"},
    {0x74, 2, K::immediate8,       F::none,  R::immediate,      E::addsToA,          4, "ADIA",  "A=A+%02Xh"},
    {0x75, 2, K::immediate8,       F::none,  R::immediate,      E::subtractsFromA,   4, "SBIA",  "A=A-%02Xh"},
    {0x78, 3, K::immediate16,      F::call,  R::address,        E::forgetsAB,        8, "CALL",  "CALL $%04X"},
    {0x79, 3, K::immediate16,      F::jump,  R::address,        E::forgetsAB,        6, "JP",    "JUMP $%04X"},
    {0x7A, 4, K::caseHeader,       F::table, R::address,        E::forgetsAB,        9, "CASE1", "K=%02Xh, PUSH %04Xh"},
    {0x7B, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        0, "HALT",  "Stops the CPU"},
    {0x7C, 3, K::immediate16,      F::branch,R::address,        E::forgetsAB,        6, "JPNZ",  "IF Z=0 JUMP $%04X"},
    {0x7D, 3, K::immediate16,      F::branch,R::address,        E::forgetsAB,        6, "JPNC",  "IF C=0 JUMP $%04X"},
    {0x7E, 3, K::immediate16,      F::branch,R::address,        E::forgetsAB,        6, "JPZ",   "IF Z=1 JUMP $%04X"},
    {0x7F, 3, K::immediate16,      F::branch,R::address,        E::forgetsAB,        6, "JPC",   "IF C=1 JUMP $%04X"},
    {0x80, 1, K::embedded6,        F::none,  R::registerNumber, E::forgetsAB,        2, "LP",    "P=%02Xh"},
    {0xC0, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCJ",  "J=J+1"},
    {0xC1, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECJ",  "J=J-1"},
    {0xC2, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCB",  "B=B+1"},
    {0xC3, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECB",  "B=B-1"},
    {0xC4, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "ADCM",  "(P)=(P)+A+C"},
    {0xC5, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "SBCM",  "(P)=(P)-A-C"},
    {0xC6, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "TSMA",  "Z=(P) AND A"},
    {0xC7, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "CPMA",  "Z,C=(P)-A"},
    {0xC8, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCL",  "L=L+1"},
    {0xC9, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECL",  "L=L-1"},
    {0xCA, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "INCN",  "N=N+1"},
    {0xCB, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        4, "DECN",  "N=N-1"},
    {0xCC, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "INB",   "A=IB Port"},
    {0xCE, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "NOPT",  "NO OPERATION 3 CLOCKS"},
    {0xD0, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "SC",    "Z=1, C=1"},
    {0xD1, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "RC",    "Z=1, C=0"},
    {0xD2, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "SR",    "SHIFT RIGHT A"},
    {0xD4, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        6, "ANID",  "(DP)=(DP) AND %02Xh"},
    {0xD5, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        6, "ORID",  "(DP)=(DP) OR %02Xh"},
    {0xD6, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        6, "TSID",  "Z=(DP) AND %02Xh"},
    {0xD7, 2, K::immediate8,       F::none,  R::immediate,      E::forgetsAB,        6, "CPID",  "C,Z=(DP)-%02Xh"},
    {0xD8, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "LEAVE", "(R)=0"},
    {0xDA, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "EXAB",  "A<->B"},
    {0xDB, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        3, "EXAM",  "A<->(P)"},
    {0xDD, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "OUTB",  "IB=(&5D)"},
    {0xDF, 1, K::implied,          F::none,  R::none,           E::forgetsAB,        2, "OUTC",  "CONTROL=(&5F)"},
    {0xE0, 2, K::call13,           F::call,  R::address,        E::passesBA,         7, "CAL",   "CALL $%04X"},
}};
// clang-format on

constexpr std::uint8_t lengthOfKind(OperandKind kind) {
  // The number of bytes each kind encodes to, the same counts encodeKind in instruction.cpp
  // writes. For example, immediate16 is the opcode plus a high and a low byte (3), and caseHeader
  // is the opcode, the count and a two-byte address (4). embedded6 is 1 because the LP value sits
  // inside the opcode byte. call13 is 2 because the high five target bits share the first byte.
  switch (kind) {
  case OperandKind::implied:
  case OperandKind::embedded6:
  case OperandKind::caseTableStart:
    return 1;
  case OperandKind::immediate8:
  case OperandKind::relativeForward:
  case OperandKind::relativeBackward:
  case OperandKind::call13:
    return 2;
  case OperandKind::immediate16:
    return 3;
  case OperandKind::caseHeader:
    return 4;
  // These two kinds only describe lines without a row (DB, DL, DW). Giving them 0 means any row of
  // either kind fails rowsAreWellFormed, whatever its length column says.
  case OperandKind::noRow:
  case OperandKind::caseEntry:
    return 0;
  }
  // Reached only for a value outside the named enumerators. Returning 0 makes such a row fail the
  // length check too.
  return 0;
}

// The flow class and operand role follow from the kind where the kind fixes them: only address
// operands are targets, and only rows without operand have none.
constexpr bool columnsAgree(const OpcodeEntry &row) {
  // The operand role must be none exactly when the kind carries no operand. For example, an
  // implied row with an immediate role is rejected, and so is an immediate8 row with role none. LP
  // (embedded6) still needs a role, registerNumber, because its value is folded into the opcode
  // byte.
  const bool noOperand =
      row.kind == OperandKind::implied || row.kind == OperandKind::caseTableStart;
  if ((row.role == OperandRole::none) != noOperand) return false;
  // Rows that jump, branch or call must read their operand as an address. For example, JP at 79
  // (immediate16, jump, address) passes. LIDP at 10 is also immediate16 with an address role, but
  // its flow is none, so the none case below checks it instead.
  switch (row.flow) {
  case FlowClass::jump:
  case FlowClass::branch:
  case FlowClass::call:
    return row.role == OperandRole::address;
  // Table flow is kept for the two CASE forms only. CASE1 sets the count and CASE2 starts the
  // entries that decodeInstruction counts down.
  case FlowClass::table:
    return row.kind == OperandKind::caseHeader || row.kind == OperandKind::caseTableStart;
  // decodeInstruction marks relative and call13 operands as targets whatever the row's flow. A row
  // that neither jumps nor calls must therefore not use those kinds, or a plain operand would be
  // shown as a code target. RTN, an implied row, passes.
  case FlowClass::none:
  case FlowClass::ret:
    return row.kind != OperandKind::relativeForward && row.kind != OperandKind::relativeBackward &&
           row.kind != OperandKind::call13;
  }
  // Reached only for a flow value outside the named enumerators, and such a row is rejected.
  return false;
}

// The index below and the encoder rely on ascending opcodes and on lengths that follow the kind.
constexpr bool rowsAreWellFormed() {
  // Each row is compared with the one before it. Because the ascent must be strict, it also rules
  // out two rows with the same opcode, so buildIndex never has to choose between rows.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0 && rows[i - 1].opcode >= rows[i].opcode) return false;
    // The zero test rejects rows whose kind has no encoded length (noRow, caseEntry), even where
    // the length column also says 0 and so matches lengthOfKind.
    if (rows[i].length != lengthOfKind(rows[i].kind) || rows[i].length == 0) return false;
    if (!columnsAgree(rows[i])) return false;
  }
  return true;
}
// The check runs at compile time, so an out-of-order row, a wrong length or a mismatched column is
// a build error, not a wrong decode at run time.
static_assert(rowsAreWellFormed(),
              "opcode rows must ascend, have the length of their kind and columns that agree");

// Marks an opcode value with no row in the index arrays. An int16 holds every row index up to 136
// as well as this -1.
constexpr std::int16_t noRow = -1;

// Row index per opcode value, the answer a scan from the front gives.
constexpr std::array<std::int16_t, 256> buildIndex() {
  // Every entry starts as noRow, so opcodes that have no row, such as 16, 17, 2E and 33, read as
  // no row.
  std::array<std::int16_t, 256> index{};
  index.fill(noRow);
  // The loop runs from the last row to the first. The `i-- > 0` form visits 136 down to 0 without
  // the unsigned counter wrapping below zero. Because earlier rows are written later, any repeated
  // opcode would resolve to its first row, the answer of a forward scan. The ascent check already
  // forbids such repeats.
  for (std::size_t i = rows.size(); i-- > 0;)
    index[rows[i].opcode] = static_cast<std::int16_t>(i);
  return index;
}

// Built entirely at compile time, so lookups need no start-up work and no locking.
constexpr std::array<std::int16_t, 256> rowIndex = buildIndex();

// Maps a first byte to the opcode of its row's group. For example, 95 gives 80 (LP with value 15),
// F3 gives E0 (CAL), and C0 stays C0 (INCJ). The LP range stops at BF, so C0..DF keep their own
// rows.
constexpr std::uint8_t fold(std::uint8_t firstByte) {
  if (firstByte >= 0x80 && firstByte <= 0xBF) return 0x80;
  if (firstByte >= 0xE0) return 0xE0;
  return firstByte;
}

// Row index per first byte, folding included.
constexpr std::array<std::int16_t, 256> buildByteIndex() {
  // Each of the 256 byte values is resolved through fold and then rowIndex. For example, 95
  // resolves through 80 to the LP row, F7 through E0 to the CAL row, and 16 stays 16 and finds no
  // row.
  std::array<std::int16_t, 256> index{};
  for (std::size_t i = 0; i < index.size(); ++i)
    index[i] = rowIndex[fold(static_cast<std::uint8_t>(i))];
  return index;
}

// Precomputed so that opcodeOfFirstByte is a single array read per decoded instruction.
constexpr std::array<std::int16_t, 256> firstByteIndex = buildByteIndex();

} // namespace

// A view over the static row array, valid for the whole run, in ascending opcode order.
// MnemonicIndex relies on this order when it keeps the first row for a mnemonic.
std::span<const OpcodeEntry> opcodeTable() {
  return rows;
}

// Gives callers the same grouping the byte index uses. For example, BF folds to 80 and E5 to E0,
// while 7F is returned unchanged.
std::uint8_t foldOpcode(std::uint8_t firstByte) {
  return fold(firstByte);
}

// An exact match with no folding. findOpcode(80) gives the LP row, but findOpcode(85) gives
// nullptr. Instruction bytes should go through opcodeOfFirstByte instead.
const OpcodeEntry *findOpcode(std::uint8_t key) {
  const std::int16_t index = rowIndex[key];
  return index == noRow ? nullptr : &rows[static_cast<std::size_t>(index)];
}

// Guards the index against the 28 entries. Any index past the end gives an empty view instead of
// reading out of bounds.
std::string_view cycleText(std::uint32_t index) {
  return index < cycleTexts.size() ? cycleTexts[index] : std::string_view{};
}

// Folds and looks up the byte in one read of firstByteIndex. It returns nullptr for bytes with no
// row, and decodeInstruction turns that case into a one-byte DB line.
const OpcodeEntry *opcodeOfFirstByte(std::uint8_t firstByte) {
  const std::int16_t index = firstByteIndex[firstByte];
  return index == noRow ? nullptr : &rows[static_cast<std::size_t>(index)];
}
