// Statement and value texts of the action families: timeline and movie control, URLs
// and loading, variables/members/properties, functions/calls/objects. Each case is a
// small hand-built block decompiled through ReadAS as unformatted source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActionFixtures.h"
#include "ContextRunner.h"

using namespace asmh;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    // Parts are joined in order with nothing put between them, so each part has to bring its own
    // terminator, as CStr does with its trailing 0.
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Starts a block with a single push record. Values land on the stack left to right:
// Push({Str("n"), Int(1)}) leaves the name below the value, the order SetVariable needs to give
// n=1.
Asm Push(std::initializer_list<Val> values) {
    Asm a;
    a.push(values);
    return a;
}

// Holds no state; it only gives the test body a Case parameter. The four tables share it, so a new
// family needs just a table and an instantiation.
class ActionText : public ::testing::TestWithParam<Case> {};

// The comparison is exact: line ends are \r\n, and tabs and blanks count, as in "trace (x)"
// against "getURL(x)". A change in spacing fails here even when the meaning is the same.
TEST_P(ActionText, DecompilesToExactText) {
    // A copy, because the parameter is const and end() appends to the block.
    Asm a = GetParam().code;
    // Added here so that the table entries can leave it out. It also matters to the text: a
    // tellTarget still open when the block ends gets its closing brace, as the case with targets
    // "a" and "b" expects.
    a.end();
    EXPECT_EQ(Raw(a, GetParam().version), GetParam().expected);
}

// ---- timeline and movie control ----------------------------------------------------------

const Case kTimeline[] = {
    {"simple_statements", Asm().op(kActionNextFrame).op(kActionPrevFrame).op(kActionStop).op(kActionToggleQuality).op(kActionStopSounds).op(kActionEndDrag),
     "nextFrame();\r\nprevFrame();\r\nstop();\r\ntoggleHighQuality();\r\nstopAllSounds();\r\nstopDrag();\r\n"},
    {"goto_frame_then_play_is_one_statement", Asm().rec(kActionGotoFrame, U16(0)).op(kActionPlay), "gotoAndPlay(1);\r\n"},
    {"goto_frame_alone_stops", Asm().rec(kActionGotoFrame, U16(4)), "gotoAndStop(5);\r\n"},
    {"goto_frame_65535_shows_0", Asm().rec(kActionGotoFrame, U16(65535)), "gotoAndStop(0);\r\n"},
    {"goto_label", Asm().rec(kActionGoToLabel, CStr("intro")).op(kActionPlay).rec(kActionGoToLabel, CStr("end")),
     "gotoAndPlay(\"intro\");\r\ngotoAndStop(\"end\");\r\n"},
    {"goto_frame2_play_with_bias", Push({Str("intro")}).rec(kActionGotoFrame2, {0x03, 0x02, 0x00}), "gotoAndPlay(intro+2);\r\n"},
    {"goto_frame2_stop", Push({Int(3)}).rec(kActionGotoFrame2, {0x00}), "gotoAndStop(3);\r\n"},
    {"goto_frame2_without_value_steps_over_its_data", Asm().rec(kActionGotoFrame2, {0x03, 0x07, 0x00}).op(kActionStop), "stop();\r\n"},
    {"trace_forms", Push({Str("(a + b)")}).op(kActionTrace).push({Str("(x)")}).op(kActionTrace).push({Str("")}).op(kActionTrace),
     "trace (\"(a + b)\");\r\ntrace (\"(x)\");\r\ntrace (\"\");\r\n"},
    {"trace_parenthesised_expression",
     Push({Str("a")}).op(kActionGetVariable).push({Str("b")}).op(kActionGetVariable).op(kActionAdd2).op(kActionTrace),
     "trace (a + b);\r\n"},
    {"remove_and_call", Push({Str("mc")}).op(kActionRemoveSprite).push({Str("f")}).rec(kActionCall, {}),
     "removeMovieClip (\"mc\");\r\ncall (\"f\");\r\n"},
    {"start_drag_locked",
     Push({Int(0), Str("1"), Str("_root.mc")}).op(kActionGetVariable).op(kActionStartDrag), "startDrag (_root.mc,true);\r\n"},
    {"start_drag_constrained",
     Push({Int(0), Int(0), Int(100), Int(200), Str("1"), Str("0"), Str("mc")}).op(kActionGetVariable).op(kActionStartDrag),
     "startDrag (mc,false,0,0,100,200);\r\n"},
    {"clone_sprite_depth_literal", Push({Str("a"), Str("b"), Int(16385)}).op(kActionCloneSprite),
     "duplicateMovieClip (\"a\",\"b\",1);\r\n"},
    {"clone_sprite_depth_sum",
     Push({Str("a"), Str("b"), Str("x")}).op(kActionGetVariable).push({Int(16384)}).op(kActionAdd2).op(kActionCloneSprite),
     "duplicateMovieClip (\"a\",\"b\",x);\r\n"},
    {"tell_target_block", Asm().rec(kActionSetTarget, CStr("mc")).op(kActionStop).rec(kActionSetTarget, CStr("")),
     "tellTarget(\"mc\"){\r\nstop();\r\n}\r\n"},
    {"tell_target2_block", Push({Str("mc")}).op(kActionSetTarget2).op(kActionPlay).push({Str("")}).op(kActionSetTarget2),
     "tellTarget(\"mc\"){\r\nplay();\r\n}\r\n"},
    {"empty_target_opens_when_none_is_open", Asm().rec(kActionSetTarget, CStr("")), "tellTarget(\"\"){\r\n}\r\n"},
    {"new_target_ends_the_block_before_and_end_closes_the_last",
     Asm().rec(kActionSetTarget, CStr("a")).op(kActionStop).rec(kActionSetTarget, CStr("b")).op(kActionPlay),
     "tellTarget(\"a\"){\r\nstop();\r\n}\r\ntellTarget(\"b\"){\r\nplay();\r\n}\r\n"},
    {"if_frame_loaded_guards_records", Asm().rec(kActionWaitForFrame, {0x09, 0x00, 0x02}).op(kActionPlay).op(kActionStop).op(kActionNextFrame),
     "ifFrameLoaded ( 9) {\r\n\tplay();\r\n\tstop();\r\n}\r\nnextFrame();\r\n"},
    {"if_frame_loaded2_drops_plus_zero",
     Push({Str("x")}).op(kActionGetVariable).push({Int(0)}).op(kActionAdd2).rec(kActionWaitForFrame2, {0x00}),
     "ifFrameLoaded (x) {\r\n}\r\n"},
};
// The lambda turns each case name into the test's suffix, so names must be unique within a table
// and use letters, digits and underscores only. Numbers in the table above: GotoFrame counts from
// 0, so 4 prints as 5, and 65535 prints as 0 because the sum is kept to 16 bits. Clone depths
// print less 16384, so 16385 becomes 1. The WaitForFrame data 09 00 02 is frame 9, low byte first,
// then a count of 2 records to guard: play and stop go inside the braces, nextFrame stays out.
INSTANTIATE_TEST_SUITE_P(Timeline, ActionText, ::testing::ValuesIn(kTimeline),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- URLs and loading ------------------------------------------------------------------

Asm GetUrl(const char* url, const char* target) {
    Asm a;
    // The record data is two zero-terminated strings, URL first. An empty target still adds its 0
    // byte: "a.html" with "" gives 7 + 1 = 8 data bytes, and the printed call then has no second
    // argument.
    a.rec(kActionGetURL, Bytes({CStr(url), CStr(target)}));
    return a;
}

// The operands must leave the URL below the target on the stack. They come as a whole block rather
// than as two values, so that a target can be computed, for example by a GetVariable after the
// push.
Asm GetUrl2(Asm operands, uint8_t flags) {
    // As the cases below show, 0x40 marks a clip target (loadMovie instead of loadMovieNum), 0x80
    // loads variables, and the low bits choose the method, 1 for GET and 2 for POST. So 0x41 is
    // loadMovie with "GET", and 0xC0 is loadVariables into a clip.
    operands.rec(kActionGetURL2, {flags});
    return operands;
}

// The strings decide which statement is printed. A target that is "_level" plus a number selects
// the Num form, but "_level0.cont" is a path to a clip and stays a string. An empty URL means
// unload. The prefixes "fscommand:", "print:" and "printasbitmap:" become calls of their own, with
// "FSCommand:" accepted as well. For print, "print:" without a # gives the default "bmovie", while
// a bare # gives an empty option.
const Case kUrl[] = {
    {"get_url_without_target", GetUrl("a.html", ""), "getURL(\"a.html\");\r\n"},
    {"get_url_with_target", GetUrl("a.html", "_blank"), "getURL(\"a.html\",\"_blank\");\r\n"},
    {"load_movie_num", GetUrl("a.swf", "_level2"), "loadMovieNum(\"a.swf\",2);\r\n"},
    {"unload_movie_num", GetUrl("", "_level3"), "unloadMovieNum(3);\r\n"},
    {"clip_path_under_a_level_is_no_level", GetUrl("a.swf", "_level0.cont"), "getURL(\"a.swf\",\"_level0.cont\");\r\n"},
    {"url2_clip_path_under_a_level_is_no_level", GetUrl2(Push({Str("a.swf"), Str("_level0.cont.coverart")}), 0x40),
     "loadMovie(\"a.swf\",\"_level0.cont.coverart\");\r\n"},
    {"fscommand", GetUrl("fscommand:quit", ""), "fscommand(\"quit\");\r\n"},
    {"fscommand_as_compiled", GetUrl("FSCommand:fullscreen", "true"), "fscommand(\"fullscreen\",\"true\");\r\n"},
    {"url2_unload_movie", GetUrl2(Push({Str(""), Str("mc")}).op(kActionGetVariable), 0x40), "unloadMovie(mc);\r\n"},
    {"url2_load_movie_num", GetUrl2(Push({Str("a.swf"), Str("_level12")}), 0x00), "loadMovieNum(\"a.swf\",12);\r\n"},
    {"url2_unload_movie_num", GetUrl2(Push({Str(""), Str("_level4")}), 0x00), "unloadMovieNum(4);\r\n"},
    {"url2_load_movie_num_computed",
     GetUrl2(Push({Str("a.swf"), Str("_level"), Str("n")}).op(kActionGetVariable).op(kActionStringAdd), 0x00),
     "loadMovieNum(\"a.swf\",n);\r\n"},
    {"url2_load_movie_num_added_level",
     GetUrl2(Push({Str("a.swf"), Str("_level"), Int(5)}).op(kActionAdd2), 0x00), "loadMovieNum(\"a.swf\",5);\r\n"},
    {"url2_post_drops_empty_target", GetUrl2(Push({Str("x.php"), Str("")}), 0x02),
     "getURL(\"x.php\",\"POST\");\r\n"},
    {"url2_load_movie_get", GetUrl2(Push({Str("x.php"), Str("mc")}).op(kActionGetVariable), 0x41),
     "loadMovie(\"x.php\",mc,\"GET\");\r\n"},
    {"url2_load_variables", GetUrl2(Push({Str("v.txt"), Str("mc")}).op(kActionGetVariable), 0xC0),
     "loadVariables(\"v.txt\",mc);\r\n"},
    {"url2_load_variables_num", GetUrl2(Push({Str("v.txt"), Str("_level1")}), 0x80),
     "loadVariablesNum(\"v.txt\",1);\r\n"},
    {"url2_print_with_option", GetUrl2(Push({Str("print:#bframe"), Str("_root")}).op(kActionGetVariable), 0x00),
     "print(_root,\"bframe\");\r\n"},
    {"url2_print_default_option", GetUrl2(Push({Str("print:"), Str("_root")}).op(kActionGetVariable), 0x00),
     "print(_root,\"bmovie\");\r\n"},
    {"url2_print_num", GetUrl2(Push({Str("print:#bmax"), Str("_level0")}), 0x00),
     "printNum(0,\"bmax\");\r\n"},
    {"url2_print_as_bitmap", GetUrl2(Push({Str("printasbitmap:#bframe"), Str("mc")}).op(kActionGetVariable), 0x00),
     "printAsBitmap(mc,\"bframe\");\r\n"},
    {"url2_print_as_bitmap_num", GetUrl2(Push({Str("printasbitmap:#"), Str("_level1")}), 0x00),
     "printAsBitmapNum(1,\"\");\r\n"},
    {"url2_fscommand_literal", GetUrl2(Push({Str("FSCommand:quit"), Str("")}), 0x00),
     "fscommand(\"quit\");\r\n"},
    {"url2_fscommand_computed",
     GetUrl2(Push({Str("FSCommand:"), Str("cmd")}).op(kActionGetVariable).op(kActionStringAdd).push({Str("")}), 0x00), "fscommand(cmd);\r\n"},
    {"url2_without_values_consumes_flags", Asm().rec(kActionGetURL2, {0x40}).op(kActionStop), "stop();\r\n"},
};
// A computed level loses its literal "_level" whether it was joined by StringAdd or by Add2,
// leaving just n or 5 as the argument. The last case has an empty stack: no statement is written,
// yet the flag byte must still be consumed, or it would be read as the next action.
INSTANTIATE_TEST_SUITE_P(Url, ActionText, ::testing::ValuesIn(kUrl),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- variables, members and properties -------------------------------------------------

const Case kVariables[] = {
    {"set_variable", Push({Str("n"), Int(1)}).op(kActionSetVariable), "n=1;\r\n"},
    {"set_variable_empty_value", Push({Str("n"), Str(""), Int(22)}).op(kActionGetProperty).op(kActionSetVariable), "n=\"\";\r\n"},
    {"eval", Push({Str("x"), Str("a")}).op(kActionGetVariable).op(kActionGetVariable).op(kActionSetVariable), "x=eval(a);\r\n"},
    {"compound_assignment_reads_the_variable",
     Push({Str("c")}).op(kActionPushDuplicate).op(kActionGetVariable).push({Int(1)}).op(kActionAdd2).op(kActionSetVariable), "c=c + 1;\r\n"},
    {"set_function", Push({Str("a")}).op(kActionGetVariable).push({Int(5)}).op(kActionSetVariable), "set(a,5);\r\n"},
    {"get_version", Push({Str("v"), Str("/:$version")}).op(kActionGetVariable).op(kActionSetVariable), "v=getVersion();\r\n"},
    {"get_property_own_timeline", Push({Str("x"), Str(""), Int(0)}).op(kActionGetProperty).op(kActionSetVariable), "x=_x;\r\n"},
    {"get_property_of_target", Push({Str("x"), Str("mc")}).op(kActionGetVariable).push({Int(13)}).op(kActionGetProperty).op(kActionSetVariable),
     "x=getProperty(mc,_name);\r\n"},
    {"get_property_out_of_range", Push({Str("x"), Str(""), Int(22)}).op(kActionGetProperty).op(kActionSetVariable), "x=\"\";\r\n"},
    {"get_property_of_target_out_of_range_keeps_the_index",
     Push({Str("x"), Str("/"), Int(-1)}).op(kActionGetProperty).op(kActionSetVariable), "x=getProperty(\"/\",-1);\r\n"},
    {"set_property", Push({Str("mc")}).op(kActionGetVariable).push({Int(7), Bool(0)}).op(kActionSetProperty),
     "setProperty(mc,_visible,false);\r\n"},
    {"delete_member_forms",
     Push({Str("o")}).op(kActionGetVariable).push({Str("a")}).op(kActionDelete).op(kActionPop).push({Str("o")}).op(kActionGetVariable).push({Str("a b")}).op(kActionDelete)
         .op(kActionPop),
     "delete o.a;\r\ndelete o[\"a b\"];\r\n"},
    {"define_local", Push({Str("v"), Int(2)}).op(kActionDefineLocal).push({Str("w")}).op(kActionDefineLocal2), "var v = 2;\r\nvar w;\r\n"},
    {"get_member_forms",
     Push({Str("x"), Str("obj")}).op(kActionGetVariable).push({Str("name")}).op(kActionGetMember).op(kActionSetVariable).push({Str("y"), Str("obj")}).op(kActionGetVariable)
         .push({Int(5)}).op(kActionGetMember).op(kActionSetVariable),
     "x=obj.name;\r\ny=obj[5];\r\n"},
    {"set_member_forms",
     Push({Str("o")}).op(kActionGetVariable).push({Str("x"), Int(1)}).op(kActionSetMember).push({Str("o")}).op(kActionGetVariable).push({Str("default"), Int(1)})
         .op(kActionSetMember).push({Str("o")}).op(kActionGetVariable).push({Str("a")}).op(kActionGetVariable).push({Str("b")}).op(kActionGetVariable).op(kActionAdd2).push({Int(1)})
         .op(kActionSetMember).push({Str("o")}).op(kActionGetVariable).push({Str("a b"), Int(1)}).op(kActionSetMember),
     "o.x=1;\r\no[\"default\"] = 1;\r\no[a + b]=1;\r\no[\"a b\"] = 1;\r\n"},
    {"set_member_with_too_few_values_empties_the_stack", Push({Str("a"), Str("b")}).op(kActionSetMember).op(kActionTrace), ""},
    {"post_and_pre_increment",
     Push({Str("i"), Str("i")}).op(kActionGetVariable).op(kActionIncrement).op(kActionSetVariable).push({Str("j")}).op(kActionGetVariable).op(kActionDecrement).store(0).op(kActionPop),
     "i++;\r\n"},
    {"discarded_call_result_is_a_statement", Push({Int(0), Str("f")}).op(kActionCallFunction).op(kActionPop), "f();\r\n"},
    {"target_path", Push({Str("t"), Str("mc")}).op(kActionGetVariable).op(kActionTargetPath).op(kActionSetVariable), "t=targetPath (mc);\r\n"},
};
// Points the table above pins down: a member name prints after a dot only if it can stand there,
// so "default" and "a b" go into quoted brackets and a computed name into plain ones. Property
// index 22 on the own timeline reads as an empty string, while an index of -1 on an explicit
// target is kept as written. SetMember with only two values empties the stack, so the trace after
// it prints nothing.
INSTANTIATE_TEST_SUITE_P(Variables, ActionText, ::testing::ValuesIn(kVariables),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- functions, calls and objects ------------------------------------------------------

const Case kFunctions[] = {
    {"call_function", Push({Str("r"), Int(2), Int(1), Int(2), Str("f")}).op(kActionCallFunction).op(kActionSetVariable), "r=f(1,2);\r\n"},
    {"call_function_no_arguments", Push({Int(0), Str("f")}).op(kActionCallFunction).op(kActionTrace), "trace (f());\r\n"},
    {"call_with_too_few_arguments_stops", Push({Int(1), Int(5), Str("f")}).op(kActionCallFunction).op(kActionTrace), "trace (f(1));\r\n"},
    {"call_method", Push({Int(0), Str("obj")}).op(kActionGetVariable).push({Str("go")}).op(kActionCallMethod).op(kActionTrace), "trace (obj.go());\r\n"},
    {"call_method_empty_name", Push({Int(0), Str("obj")}).op(kActionGetVariable).push({Str("")}).op(kActionCallMethod).op(kActionTrace),
     "trace (obj());\r\n"},
    {"new_object", Push({Str("a"), Int(0), Str("Array")}).op(kActionNewObject).op(kActionSetVariable), "a=new Array();\r\n"},
    {"new_object_with_arguments", Push({Str("d"), Int(2000), Int(1), Str("Date")}).op(kActionNewObject).op(kActionSetVariable),
     "d=new Date(2000);\r\n"},
    {"new_method", Push({Str("d"), Int(0), Str("a")}).op(kActionGetVariable).push({Str("B")}).op(kActionNewMethod).op(kActionSetVariable), "d=new a.B();\r\n"},
    {"init_array", Push({Str("a"), Int(3), Int(2), Int(1), Int(3)}).op(kActionInitArray).op(kActionSetVariable), "a=[1,2,3];\r\n"},
    {"init_empty_array", Push({Str("a"), Int(0)}).op(kActionInitArray).op(kActionSetVariable), "a=[];\r\n"},
    {"init_object", Push({Str("o"), Str("a"), Int(1), Str("b"), Int(2), Int(2)}).op(kActionInitObject).op(kActionSetVariable),
     "o={a : 1, b : 2};\r\n"},
    {"throw", Push({Str("e")}).op(kActionGetVariable).op(kActionThrow), "throw e;\r\n"},
    {"named_function",
     DefineFunction("f", {"a", "b"}, Push({Str("a")}).op(kActionGetVariable).op(kActionReturn)),
     "function f(a,b) {\r\n\treturn(a) ;\r\n };// End of function\r\n"},
    {"function_value",
     Push({Str("g")}).raw(DefineFunction("", {"x"}, Push({Str("x")}).op(kActionGetVariable).op(kActionTrace))).op(kActionSetVariable),
     "g=function (x){\ttrace (x);\r\n};\r\n"},
    {"return_value", DefineFunction("f", {}, Push({Int(1)}).op(kActionReturn)),
     "function f() {\r\n\treturn(1) ;\r\n };// End of function\r\n"},
};
// Call arguments are pushed last one first, then their count, then the name: 2, 1, count 2, "f"
// prints as f(1,2). InitArray takes its elements the same way, while InitObject prints its pairs
// in push order. When the count exceeds what the stack holds, the values that exist are used, so a
// count of 5 over a single 1 gives f(1).
INSTANTIATE_TEST_SUITE_P(Functions, ActionText, ::testing::ValuesIn(kFunctions),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers three register layouts: one preload with a parameter and a local, no preloads at all, and
// six preloads together.
TEST(DefineFunction2, RegistersNamePreloadsLocalsAndParameters) {
    // function f(a) { trace(this); trace(a); _local2 = 1; trace(_local2); }
    Asm body;
    // StoreRegister leaves its value on the stack, so the Pop after it is what ends the assignment
    // as a statement of its own.
    body.push({Reg(1)}).op(kActionTrace).push({Reg(2)}).op(kActionTrace).push({Int(1)}).store(3).op(kActionPop).push({Reg(3)}).op(kActionTrace);
    // A count of 4 means registers 0 to 3. Flag 0x01 preloads this into register 1 and the
    // parameter list puts a into register 2, which leaves register 3 for the local.
    Asm a = DefineFunction2("f", 4, 0x01, 0x00, {{2, "a"}}, body);
    // This End belongs to the outer block and follows the whole function record, body included.
    a.end();
    // Register 3 prints as _local2: the preloaded this takes no local number, whereas the
    // parameter's register is counted. The last trace must name the local and not repeat the
    // stored 1, and var appears at the first store only.
    EXPECT_EQ(Raw(a), "function f(a) {\r\n\ttrace (this);\r\n\ttrace (a);\r\n\tvar _local2 = 1;\r\n\ttrace (_local2);\r\n};\r\n");

    // Without preloads the registers below the count are _local1.._localN.
    Asm g = DefineFunction2("g", 4, 0, 0, {}, Asm().push({Reg(1), Reg(2), Reg(3), Int(3), Str("t")}).op(kActionCallFunction).op(kActionPop));
    g.end();
    // The registers come out backwards because the call takes its first argument from the top of
    // the stack, where the last pushed register 3 lies.
    EXPECT_EQ(Raw(g), "function g() {\r\n\tt(_local3,_local2,_local1);\r\n};\r\n");

    // Preload order: this, arguments, super, _root, _parent, _global.
    Asm b = DefineFunction2("h", 7, 0xD5, 0x01, {}, Asm().push({Reg(1), Reg(2), Reg(3), Reg(4), Reg(5), Reg(6)})
                                                        .push({Int(6), Str("t")}).op(kActionCallFunction).op(kActionPop));
    b.end();
    // 0xD5 is 0x01 + 0x04 + 0x10 + 0x40 + 0x80, which preloads this, arguments, super, _root and
    // _parent; 0x01 in the second flag byte adds _global. The six values fill registers 1 to 6,
    // hence a count of 7 with register 0. The call prints them in reverse, so a wrong preload
    // order shows up as swapped names.
    EXPECT_EQ(Raw(b), "function h() {\r\n\tt(_global,_parent,_root,super,arguments,this);\r\n};\r\n");
}

// Both functions keep their parameter in register 1, so the inner one has to rename that register
// for its own body and the outer name has to be back afterwards.
TEST(DefineFunction2, NestedFunctionBecomesAValueAndRegistersComeBack) {
    // With an empty name the function is left on the stack as a value instead of being written as
    // a declaration.
    Asm inner = DefineFunction2("", 2, 0, 0, {{1, "y"}}, Asm().push({Reg(1)}).op(kActionTrace));
    Asm outerBody;
    // "k" is pushed before the function so that SetVariable finds the name below the value. The
    // read of register 1 comes after the inner function on purpose: it would print y if the inner
    // names leaked out.
    outerBody.push({Str("k")}).raw(inner).op(kActionSetVariable).push({Reg(1)}).op(kActionTrace);
    Asm a = DefineFunction2("f", 2, 0, 0, {{1, "x"}}, outerBody);
    a.end();
    // The literal's first statement follows its opening brace on the same line but keeps the
    // indentation of its depth, hence the two tabs before the inner trace.
    EXPECT_EQ(Raw(a), "function f(x) {\r\n\tk=function (y){\t\ttrace (y);\r\n\t};\r\n\ttrace (x);\r\n};\r\n");
}

}  // namespace
