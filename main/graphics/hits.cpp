// What a hit does. (Provisional: being written.)
#include "main/QuandelMain.h"

void TPelmarForm::ResolveHit(std::int32_t, std::int32_t)
{
    ScoreValue += 1;
    HitCount += 1;
    UpdateHeader();
}
