// The kept texts of a body's polar literals: each found again by the record
// it was written for, and written only while that record still holds the
// marks and numbers the literal was stored as.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "runtime/literaltexts.h"
#include "runtime/polarsearch.h"
#include "runtime/refderef.h"
#include "runtime/value.h"

namespace {
namespace test_literaltexts {

namespace {

// A scalar record of the POLAR quaternion cell with the marks given, whose
// stored numbers are the polar form of the literal of magnitude m and angles
// a, b, c in radians, the last one moved by `moved` units in the last place.
DataElement quaternion(double m, double a, double b, double c, uint16_t marks, int moved = 0) {
    const double in[4] = {m, a, b, c};
    double comp[4];
    polarliteral(4, comp, in, false);
    comp[3] = std::bit_cast<double>(bitsof(comp[3]) + moved);
    Cell cell{};
    cell.kind = KQUATERNION;
    cell.representation = POLAR;
    cell.marks = marks;
    cell.re = comp[0];
    cell.value.d[0] = comp[1];
    cell.value.d[1] = comp[2];
    cell.value.d[2] = comp[3];
    DataElement r;
    scalarrecord(&r, cell);
    return r;
}

TEST(LiteralTexts, FoundByTheirRecordsWhileTheyHoldTheLiteral) {
    const DataElement plain = quaternion(2, 0.5, 0.25, -1, 0);
    const DataElement radians = quaternion(2, 0.5, 0.25, -1, RADIANS);
    const DataElement moved = quaternion(2, 0.5, 0.25, -1, 0, 1);
    const DataElement real = [] {
        DataElement r;
        Cell c{};
        setreal(&c, 2);
        scalarrecord(&r, c);
        return r;
    }();
    LiteralTextList list;
    list.add(1, &plain, "2p0.5q0.25r-1");
    list.add(2, &real, "2");  // not a polar literal: nothing kept
    list.add(3, &radians, "r2p0.5q0.25r-1");
    list.add(300, &plain, "2p0.5q0.25r\xAF" "1");  // a distance over 127, a high minus
    list.add(301, &plain, "2p0.5q0.25r-1");
    void* texts = list.block();
    shifttexts(texts, 1);  // as a sentence's records made a body

    const struct {
        uint32_t index;
        const DataElement* record;
        const char* text;  // null: none written
    } cases[] = {
        {2, &plain, "2p0.5q0.25r-1"},
        {3, &real, nullptr},      // no text of its own
        {4, &plain, nullptr},     // RADIANS no longer marked
        {301, &plain, "2p0.5q0.25r\xAF" "1"},
        {302, &moved, nullptr},   // its numbers moved
    };
    KeptTexts kept(texts);
    for (const auto& c : cases) {
        size_t length = 0;
        const char* text = kept.literal(c.index, c.record, &length);
        if (!c.text) {
            EXPECT_EQ(text, nullptr) << c.index;
            continue;
        }
        ASSERT_NE(text, nullptr) << c.index;
        EXPECT_EQ(std::string(text, length), c.text) << c.index;
    }
    KeptTexts marked(texts);
    size_t length = 0;
    EXPECT_STREQ(marked.literal(4, &radians, &length), "r2p0.5q0.25r-1");
    EXPECT_EQ(KeptTexts(nullptr).literal(2, &plain, &length), nullptr);

    for (DataElement r : {plain, radians, moved, real}) dereferencepoint(&r);
    release(texts);
}

}  // namespace

}  // namespace test_literaltexts
}  // namespace
