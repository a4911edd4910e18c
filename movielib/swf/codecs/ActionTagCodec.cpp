// The action tags: the action block inside the body and DoInitAction's sprite id.
#include "SWFTags.h"

#include "swf/io/BitStream.h"

void CActionTagBase::BindBody(int offset)
{
    m_actions.Free();
    if (offset < 0 || offset >= m_length || m_raw == nullptr) {
        m_actions.SetBorrowed(nullptr, 0);
        return;
    }
    m_actions.SetBorrowed(GetBody() + offset, m_length - offset);
}

int TagDoInitAction::ReadBody()
{
    CSWFBitStream stream(GetBody(), m_length);
    m_spriteId = stream.ReadUI16();
    BindBody(m_length >= 2 ? 2 : m_length);
    return 1;
}
