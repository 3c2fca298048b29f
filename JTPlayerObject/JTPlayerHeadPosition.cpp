// CJTPlayerObject: where a character's head is at a time, for the host.
#include "JTPlayerContent.h"
#include "JTPlayerObject.h"

using namespace ZT::internal;

uint32_t CJTPlayerObject::GetCharHeadPostion(int index, uint32_t time, double& x, double& y, double& left,
                                             double& right, double& top, double& bottom)
{
    if (index < 0 || index >= static_cast<int>(m_Characters.size())) return 0x80000000u;
    CJTPlayerDataMember* member = m_Characters[static_cast<size_t>(index)];
    // A target with a side of 0 would divide by zero.
    if (member->m_pControlPoint == nullptr || member->m_pWorkingArea == nullptr || m_pTargetImage == nullptr ||
        m_pTargetImage->width <= 0 || m_pTargetImage->height <= 0)
        return 0x80000000u;
    UpdateCharCurrentState(index, time);
    JTPHeadBox box{};
    if (!JTPHeadPosition(member->m_pWorkingArea, member->m_pControlPoint, m_pTargetImage->width,
                         m_pTargetImage->height, &box))
        return 0x80000000u;
    x = box.x;
    y = box.y;
    left = box.left;
    right = box.right;
    top = box.top;
    bottom = box.bottom;
    return 0;
}
