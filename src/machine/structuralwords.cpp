// The structural family: shape, restructuring and selection words. Their
// handlers live in src/structural under one calling convention (structural.h):
// an error is reported and thrown, Refused when it leaves the level.
#include "dispatch.h"

#include "../runtime/exception.h"
#include "../runtime/opcodes.h"
#include "../structural/structural.h"
#include "../structural/shapewords.h"

namespace {

using Structural = void (*)(DataElement** psp, DataElement* record, DataElement* quads);

// Runs a handler: Refused leaves the level with the stack as the handler left
// it (as it was); an Unwind goes on to the recovery point.
template <Structural F>
Outcome structuralword(Level& L, DataElement* record) {
    try {
        F(&L.sp, record, L.quads);
    } catch (const Refused&) {
        return Outcome::leave;
    }
    return Outcome::next;
}

constexpr Route routes[] = {
    {op::RAVEL, structuralword<ravel>},
    {op::ENCLOSE, structuralword<enclose>},
    {op::DISCLOSE, structuralword<disclose>},
    {op::FIRST, structuralword<first>},
    {op::REST, structuralword<rest>},
    {op::SHAPE, structuralword<shapeof>},
    {op::RANK, structuralword<rankof>},
    {op::DEPTH, structuralword<depthof>},
    {op::INTERVAL, structuralword<interval>},
    {op::ENLIST, structuralword<enlist>},
    {op::RESHAPE, structuralword<reshape>},
    {op::MATCH, structuralword<match>},
    {op::MIRROR, structuralword<mirror>},
    {op::REVERSE, structuralword<mirror>},
    {op::TRANSPOSE, structuralword<transpose>},
    {op::CATENATE, structuralword<catenate>},
    {op::COMPRESS, structuralword<compress>},
    {op::COMPRESSLASTAXIS, structuralword<compresslastaxis>},
    {op::REPLICATE, structuralword<replicate>},
    {op::DEAL, structuralword<deal>},
    {op::DECODE, refuses<993>},
    {op::REDUCE, structuralword<reduce>},
    {op::REDUCELASTAXIS, structuralword<reducelastaxis>},
    {op::ENASCII, structuralword<enascii>},
    {op::ENCAPSULATE, structuralword<encapsulate>},
    {op::DEASCII, structuralword<deascii>},
    {op::DECAPSULATE, structuralword<decapsulate>},
    {op::GROUP, structuralword<group>},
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
