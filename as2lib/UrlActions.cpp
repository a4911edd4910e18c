// URL and loading actions: ActionGetURL and ActionGetURL2 stand behind getURL,
// loadMovie(Num), unloadMovie(Num), loadVariables(Num), fscommand and the print
// functions; the compiler encodes the function in the url and target texts and flags.
#include "DecompileContext.h"

namespace quillon {

namespace {

bool Has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The compilers write "FSCommand:"; the player takes the prefix in any case.
bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The level number of a "_level" target: X of "_level".concat(X), N of "_levelN", else
// the text after the last "_level".
std::string LevelOf(const std::string& target) {
    static constexpr std::string_view kConcat = "\"_level\".concat(";
    if (StartsWith(target, kConcat) && target.size() > kConcat.size() && target.back() == ')')
        return target.substr(kConcat.size(), target.size() - kConcat.size() - 1);
    // "_level" + X, as the SWF 5 operator writes the join.
    if (StartsWith(target, "\"_level\" + ")) return target.substr(11);
    if (StartsWith(target, "\"_level") && target.size() >= 8 && target.back() == '"') {
        std::string n = "\"" + target.substr(7);
        CDecompileContext::UnquoteName(n);
        return n;
    }
    size_t at = target.rfind("_level");
    if (at != std::string::npos) return target.substr(at + 6);
    return target;
}

// Whether a target names a level: "_level" + number, or a "_levelN" text whose N is a
// number ("_level0.cont.coverart" is a clip path, not a level).
bool NamesLevel(const std::string& target) {
    if (!Has(target, "_level")) return false;
    if (!CDecompileContext::IsStringLiteral(target) || !StartsWith(target, "\"_level")) return true;
    const std::string n = target.substr(7, target.size() - 8);
    return !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
}

// The option of a print url q + prefix + opt + q, as a quoted text.
std::string PrintOption(const std::string& url, std::string_view prefix, const char* whenEmpty) {
    size_t at = url.find(prefix);
    std::string opt = at == std::string::npos ? std::string() : url.substr(at + prefix.size());
    if (!opt.empty() && opt.back() == '"') opt.pop_back();
    if (opt.empty()) return whenEmpty;
    return "\"" + opt + "\"";
}

}  // namespace

bool CDecompileContext::ActionGetURL() {
    WriteActionNameStart(kActionGetURL);
    std::string url;
    std::string target;
    ReadString(url);
    ReadString(target);
    WriteListingText(url);
    WriteListingText(" ");
    WriteListingText(target);

    const bool level = NamesLevel("\"" + target + "\"");
    std::string text;
    if (level) {
        text = (url.empty() || IsEmptyValue(url)) ? "unloadMovieNum(" : "loadMovieNum(";
    } else if (StartsWithNoCase(url, "fscommand:")) {
        url.erase(0, 10);
        text = "fscommand(";
    } else {
        text = "getURL(";
    }
    // An unload keeps no url.
    bool unload = level && (url.empty() || IsEmptyValue(url));
    if (!url.empty() && !unload) {
        text += "\"" + url + "\"";
        if (!target.empty()) text += ",";
    }
    if (!target.empty()) text += level ? target.substr(6) : "\"" + target + "\"";
    text += ")";
    m_statement = std::move(text);
    EndListingLine();
    return true;
}

bool CDecompileContext::ActionGetURL2() {
    WriteListingText(ActionListingName(kActionGetURL2));
    // A GetURL2 directly before a NewObject is read by the NewObject (loadMovie and
    // unloadMovie through a new clip object): nothing is taken here.
    if (PeekInput(1) == kActionNewObject) return true;
    if (!HasValues(2)) {
        ReadU8();
        EndListingLine();
        return true;
    }
    std::string t = PopValue();
    std::string u = PopValue();
    DropOrigins(2);
    const int f = PeekInput(0);

    const bool emptyUrl = u.empty() || IsEmptyValue(u);
    const bool qLevel = Has(t, "\"_level") && NamesLevel(t);
    auto general = [&](std::string prefix, const std::string& url, const std::string& target) {
        if (prefix.empty()) {
            if ((f & 0x40) && !(f & 0x80)) prefix = "loadMovie(";
            else if ((f & 0x40) && (f & 0x80)) prefix = "loadVariables(";
            else prefix = "getURL(";
        }
        std::string text = prefix + url;
        if (!target.empty() && target != "\"\"") text += "," + target;
        if (f & 0x01) text += ",\"GET\"";
        else if (f & 0x02) text += ",\"POST\"";
        text += ")";
        return text;
    };

    std::string text;
    if ((f & 0x40) && !(f & 0x80) && emptyUrl) {
        text = "unloadMovie(" + t + ")";
    } else if (NamesLevel(t) && !Has(u, "\"printasbitmap:#") && !Has(u, "\"print:#") && (f & 0x80)) {
        text = "loadVariablesNum(" + u + "," + LevelOf(t) + ")";
    } else if (qLevel && !Has(u, "\"printasbitmap:#") && !Has(u, "\"print:#") && !Has(u, "\"print:") &&
               !(f & 0x80)) {
        if (emptyUrl) text = "unloadMovieNum(" + LevelOf(t) + ")";
        else text = general("loadMovieNum(", u, LevelOf(t));
    } else if (Has(u, "\"print:#") || Has(u, "\"print:")) {
        std::string option = PrintOption(u, Has(u, "\"print:#") ? "\"print:#" : "\"print:", "\"bmovie\"");
        if (qLevel) {
            text = "printNum(" + LevelOf(t) + "," + option + ")";
        } else {
            std::string target = t;
            if (EraseFirst(target, "\".concat(") && !target.empty() && target.back() == ')') target.pop_back();
            text = "print(" + target + "," + option + ")";
        }
    } else if (Has(u, "\"printasbitmap:#") || Has(u, "\"printasbitmap:")) {
        std::string_view prefix = Has(u, "\"printasbitmap:#") ? "\"printasbitmap:#" : "\"printasbitmap:";
        if (qLevel) text = "printAsBitmapNum(" + LevelOf(t) + "," + PrintOption(u, prefix, "\"\"") + ")";
        else text = "printAsBitmap(" + t + "," + PrintOption(u, prefix, "\"bmovie\"") + ")";
    } else if (const size_t open = u.find_first_not_of('(');
               open != std::string::npos && u.compare(open, 15, "\"FSCommand:\" + ") == 0) {
        // "FSCommand:" + command: the command is what fscommand() joins to the prefix; a
        // longer sum stays a sum of strings ("" in place of the prefix).
        const std::string rest = u.substr(open + 15);
        const bool single = open == 0 && rest.find_first_of(" +-*/()?:") == std::string::npos;
        text = general("fscommand(", single ? rest : u.substr(0, open) + "\"\" + " + rest, t);
    } else if (Has(u, "\"FSCommand:")) {
        std::string url = u;
        EraseFirst(url, "\"FSCommand:\".concat(");
        if (EraseFirst(url, "\"FSCommand:") && !url.empty() && url.front() != '"') url.insert(0, 1, '"');
        if (!url.empty() && url.back() == ')') url.pop_back();
        text = general("fscommand(", url, t);
    } else {
        text = general(std::string(), u, t);
    }
    ReadU8();
    EndListingLine();
    m_statement = std::move(text);
    return true;
}

}  // namespace quillon
