/*
 * Pins the layout the runtime relies on: both record types must stay forty bytes, and three
 * instruction codes must keep fixed numbers.
 */
#include <gtest/gtest.h>
#include "runtime/value.h"
#include "runtime/refderef.h"
#include "runtime/exception.h"
#include "runtime/printer.h"
#include "runtime/address.h"
#include "runtime/numbers.h"
#include "runtime/instructions.h"
#include "translator/fill.h"
#include "translator/symtab.h"
#include "machine/machine.h"
#include "parallel/coprocessor.h"
#include "structural/shapewords.h"
#include "dyadic/dyadic.h"
#include "monadic/monadic.h"
#include "structural/structural.h"

TEST(Layout, RecordsAreFortyBytes) {
    EXPECT_EQ(sizeof(Cell), 40u);
    EXPECT_EQ(sizeof(DataElement), 40u);
    // Instruction codes are compared as plain integers, so any renumbering of the op enumeration
    // fails here.
    EXPECT_EQ(op::ADD, 122);
    EXPECT_EQ(op::NOTEQUIVALENT, 148);
    EXPECT_EQ(op::SLIL, 268);
}
