// Lists the method code of the DoABC blocks of movies, one instruction a line, with each
// body's method name (else the name of the trait that holds it) and exception records: the tool the compilers' shapes were read with.
//   differential_abc_listing [--method NAME] MOVIE...
#include <cstring>
#include <iostream>
#include <string>

#include "AbcModel.h"
#include "Compilers.h"
#include "CorpusWalk.h"

int main(int argc, char** argv)
{
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--method") == 0 && i + 1 < argc) {
            only = argv[++i];
            continue;
        }
        for (const rwtest::AbcBlock& block : rwtest::CollectAbcBlocks(argv[i])) {
            const uint8_t* p = block.body.data() + 4;
            const uint8_t* end = block.body.data() + block.body.size();
            while (p < end && *p) ++p;
            if (p >= end) continue;
            ++p;
            Ostrelin::AbcCursor cursor(p, end, static_cast<int32_t>(end - p));
            const Ostrelin::AbcModel* model = cursor.ReadAbc();  // the cursor keeps it
            if (model == nullptr) continue;
            for (const Ostrelin::AbcMethodBody& body : model->methodBodies) {
                std::string name;
                if (body.method < model->methods.size()) name = model->String(model->methods[body.method].name);
                if (const auto trait = model->methodTraitName.find(body.method);
                    name.empty() && trait != model->methodTraitName.end()) {
                    // obfuscated movies name methods only by their traits
                    if (const Ostrelin::AbcMultiname* mn = model->Multiname(trait->second); mn && mn->kind == Ostrelin::kQName)
                        name = model->String(mn->second);
                }
                if (!only.empty() && name.find(only) == std::string::npos) continue;
                std::cout << argv[i] << " method " << body.method << " " << name << ":\n";
                difftest::ListAbcCode(std::vector<uint8_t>(body.code, body.code + body.codeLength), std::cout);
                for (const Ostrelin::AbcException& e : body.exceptions)
                    std::cout << "  exception from " << e.from << " to " << e.to << " target " << e.target << "\n";
            }
        }
    }
    return 0;
}
