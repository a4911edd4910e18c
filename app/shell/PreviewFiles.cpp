/*
 * Makes preview files on demand and remembers them by symbol pointer, so that a repeated request
 * returns the file already written. Both preview methods look for a record first and add one only
 * after a successful build, so a failed build is tried again next time. The keys are addresses, so
 * DeleteAll must run when a movie goes, or a new symbol at a reused address could find an old
 * file.
 */
#include "PreviewFiles.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "CharacterLabels.h"
#include "ModelQueries.h"
#include "SWFMovieData.h"

namespace rwshell {

CPreviewFiles::~CPreviewFiles()
{
    DeleteAll();
    if (!m_folder.empty()) {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
}

CShowMovieContext CPreviewFiles::GetPreviewFile(const SWFMovieData::CSymbol* symbol) const
{
    // Uses find because operator[] would add an empty record.
    auto found = m_records.find(symbol);
    return found != m_records.end() ? found->second : CShowMovieContext();
}

void CPreviewFiles::SetPreviewFile(const SWFMovieData::CSymbol* symbol, const std::string& path)
{
    m_records[symbol].path = path;
}

CShowMovieContext CPreviewFiles::CharacterPreview(SWFMovieData::CMovie* movie, int symbolIndex)
{
    const SWFMovieData::CSymbol* symbol = movie != nullptr ? SymbolAtIndex(movie->property, symbolIndex) : nullptr;
    if (symbol == nullptr || symbol->GetType() == static_cast<int>(SymbolKind::kSound))
        return {};
    CShowMovieContext record = GetPreviewFile(symbol);
    if (!record.path.empty() || Folder().empty())
        return record;
    if (!BuildCharacterPreview(symbolIndex, movie, nullptr, record, m_folder.c_str()))
        return {};
    m_records[symbol] = record;
    return record;
}

std::string CPreviewFiles::SoundPreview(SWFMovieData::CMovie* movie, int symbolIndex)
{
    SWFMovieData::CSymbol* symbol = movie != nullptr ? SymbolAtIndex(movie->property, symbolIndex) : nullptr;
    // The cast gives null for a null symbol too, so one test covers no movie, an empty slot and
    // another kind of character.
    auto* sound = dynamic_cast<SWFMovieData::CSound*>(symbol);
    if (sound == nullptr)
        return {};
    std::string path = GetPreviewFile(symbol).path;
    if (path.empty() && !Folder().empty()) {
        path = WriteSoundPreviewFile(sound, m_folder.c_str());
        if (!path.empty())
            SetPreviewFile(symbol, path);
    }
    return path;
}

void CPreviewFiles::DeleteAll()
{
    for (const auto& [symbol, record] : m_records)
        if (!record.path.empty())
            unlink(record.path.c_str());
    m_records.clear();
}

const std::string& CPreviewFiles::Folder()
{
    if (m_folder.empty()) {
        std::error_code error;
        std::string pattern = std::filesystem::temp_directory_path(error).string();
        if (error || pattern.empty())
            pattern = "/tmp";
        pattern += "/reelwright-XXXXXX";
        // mkdtemp replaces the X's in pattern itself. m_folder is set only on success, so a later
        // call tries again.
        if (mkdtemp(pattern.data()) != nullptr)
            m_folder = pattern;
    }
    return m_folder;
}

}  // namespace rwshell
