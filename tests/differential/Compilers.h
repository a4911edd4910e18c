// The two compilers of the differential tests: a generated program as the body of a
// DoABC tag (a class `Main` with one method per function) and as action records (a
// function definition per function, then a call of `main`).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Program.h"

namespace difftest {

// The shapes each compiler can lay out; the generator draws from them.
ShapeSet AbcShapes();
ShapeSet ActionShapes();

std::vector<uint8_t> CompileToAbc(const Program& p);
// The method bodies of CompileToAbc, one instruction a line, for reports.
std::string AbcListing(const Program& p);
// Method code, one instruction a line.
void ListAbcCode(const std::vector<uint8_t>& code, std::ostream& out);
// SWF 7 action records ending with the End action.
std::vector<uint8_t> CompileToActions(const Program& p);

// Where break and continue of the statements inside a loop or switch go; shared by both
// compilers. Labels are the compiler's own label numbers.
struct JumpTarget {
    bool loop = false;
    int sourceLabel = -1;  // the statement's label in the program, -1 none
    int breakTo = -1;
    int continueTo = -1;
};

class JumpTargets {
public:
    void Push(JumpTarget t) { m_stack.push_back(t); }
    void Pop() { m_stack.pop_back(); }
    // The target of a break or continue with the program's label (-1: the innermost).
    int Find(bool isContinue, int label) const
    {
        for (size_t i = m_stack.size(); i-- > 0;) {
            const JumpTarget& t = m_stack[i];
            if (isContinue && !t.loop) continue;
            if (label >= 0 && t.sourceLabel != label) continue;
            return isContinue ? t.continueTo : t.breakTo;
        }
        return -1;
    }

private:
    std::vector<JumpTarget> m_stack;
};

}  // namespace difftest
