// A session for the unit tests that run whole sentences: the system
// variables, a fresh symbol table with its base scope, and sentences
// translated and run at level 0 on the stack as it stands, with what they
// write on standard output and standard error kept in `out` and `err`.
// A fixture that needs more state derives and calls SetUp/TearDown first.
#pragma once
#include <gtest/gtest.h>
#include "capture.h"

#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/exception.h"
#include "runtime/refderef.h"
#include "runtime/value.h"
#include "translator/fill.h"
#include "translator/symtab.h"

class SessionTest : public ::testing::Test {
protected:
    HashTable* table = nullptr;
    Scope* scope = nullptr;
    DataElement* sp = &stack[0];
    std::string out, err;

    void SetUp() override {
        initquads();
        table = makehashtab();
        scope = makemeaning(table);
        freshrun();
    }
    // A sentence without its full stop runs on into the records after it,
    // which end the run (endprocess): the tests after this one start afresh.
    void TearDown() override {
        clear();
        freshrun();
    }
    static void freshrun() {
        A_Problem = 0;
        endprocess = 0;
    }

    // Translates and runs one sentence at level 0.
    void run(const std::string& text) {
        std::vector<DataElement> p(TRANSLATIONRECORDS);
        const char* cursor = text.c_str();
        capturestdout();
        capturestderr();
        ASSERT_GT(fill(p.data(), scope, quads[0], nullptr, &cursor, 0), 0);
        sp = machine(p.data(), scope, &stack[1], &stack[1], sp, quads[0], 0, 0);
        out = capturedstdout();
        err = capturedstderr();
        cleanup(p.data());
    }
    // Releases every entry on the stack.
    void clear() {
        for (; sp >= &stack[1]; --sp) dereferencepoint(sp);
    }
    long depth() const { return long(sp - &stack[0]); }
};
