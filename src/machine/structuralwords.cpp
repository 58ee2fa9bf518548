// The structural family: shape, restructuring and selection words. Their
// handlers live in src/structural and shapewords.cpp under one of the calling
// conventions below; the adapters turn each into the loop's outcome.
#include "dispatch.h"

#include "../runtime/opcodes.h"
#include "../structural/structural.h"
#include "../structural/shapewords.h"

namespace {

using Reporting = int (*)(DataElement** psp, DataElement* record, DataElement* quads);
using Unwinding = void (*)(DataElement** psp, DataElement* record, DataElement* quads);

// Returns non-zero after reporting an error, the stack unchanged.
template <Reporting F>
Outcome reporting(Level& L, DataElement* record) {
    return F(&L.sp, record, L.quads) ? Outcome::leave : Outcome::next;
}

// Replaces the top entry; an error unwinds.
template <Unwinding F>
Outcome unwinding(Level& L, DataElement* record) {
    F(&L.sp, record, L.quads);
    return Outcome::next;
}

// Success pops the top; an error that leaves the level leaves both entries.
template <Unwinding F>
Outcome popping(Level& L, DataElement* record) {
    DataElement* before = L.sp;
    F(&L.sp, record, L.quads);
    return L.sp == before ? Outcome::leave : Outcome::next;
}

constexpr Route routes[] = {
    {op::RAVEL, reporting<ravel>},
    {op::ENCLOSE, reporting<enclose>},
    {op::DISCLOSE, reporting<disclose>},
    {op::FIRST, reporting<first>},
    {op::REST, reporting<rest>},
    {op::SHAPE, reporting<shapeof>},
    {op::RANK, reporting<rankof>},
    {op::DEPTH, reporting<depthof>},
    {op::INTERVAL, unwinding<interval>},
    {op::ENLIST, unwinding<enlist>},
    {op::RESHAPE, popping<reshape>},
    {op::MATCH, popping<match>},
    {op::MIRROR, reporting<mirror>},
    {op::REVERSE, reporting<mirror>},
    {op::TRANSPOSE, reporting<transpose>},
    {op::CATENATE, reporting<catenate>},
    {op::COMPRESS, reporting<compress>},
    {op::COMPRESSLASTAXIS, reporting<compresslastaxis>},
    {op::REPLICATE, reporting<replicate>},
    {op::DEAL, reporting<deal>},
    {op::DECODE, refuses<993>},
    {op::REDUCE, unwinding<reduce>},
    {op::REDUCELASTAXIS, unwinding<reducelastaxis>},
    {op::ENASCII, unwinding<enascii>},
    {op::ENCAPSULATE, unwinding<encapsulate>},
    {op::DEASCII, unwinding<deascii>},
    {op::DECAPSULATE, unwinding<decapsulate>},
    {op::GROUP, unwinding<group>},
    // Recognised, acting on nothing yet.
    {op::RAVELAXIS, doesnothing},
    {op::TABLE, doesnothing},
    {op::ENCLOSEAXIS, doesnothing},
    {op::DISCLOSEAXIS, doesnothing},
    {op::GRADEUP, doesnothing},
    {op::GRADEDOWN, doesnothing},
    {op::MATRIXINVERSE, doesnothing},
    {op::FORMAT, doesnothing},
    {op::REVERSEAXIS, doesnothing},
    {op::REVERSELASTAXIS, doesnothing},
    {op::CATENATEAXIS, doesnothing},
    {op::CATENATELASTAXIS, doesnothing},
    {op::LAMINATE, doesnothing},
    {op::PARTITION, doesnothing},
    {op::PARTITIONAXIS, doesnothing},
    {op::PICK, doesnothing},
    {op::DROP, doesnothing},
    {op::DROPAXIS, doesnothing},
    {op::TAKE, doesnothing},
    {op::TAKEAXIS, doesnothing},
    {op::WITHOUT, doesnothing},
    {op::INDEXOF, doesnothing},
    {op::MEMBER, doesnothing},
    {op::GRADEUPCOLLATING, doesnothing},
    {op::GRADEDOWNCOLLATING, doesnothing},
};

}  // namespace

const Family structuralfamily = family("structural", routes);
