// The Chinese faces that the skin names, by kind: the Song faces (宋体 and its names) are serif,
// the others (微软雅黑, 黑体) sans. Each backend stands in for them with the faces its system
// has, by kind; a face not named here is drawn as itself with the sans stand-ins behind it.
#pragma once

#include <string_view>

namespace platform::common {

enum class ChineseFace { Other, Serif, Sans };

inline ChineseFace KindOfFace(std::wstring_view face) {
    struct Named {
        std::wstring_view name;
        ChineseFace kind;
    };
    static constexpr Named kFaces[] = {
        {L"宋体", ChineseFace::Serif},    {L"SimSun", ChineseFace::Serif},
        {L"新宋体", ChineseFace::Serif},  {L"NSimSun", ChineseFace::Serif},
        {L"微软雅黑", ChineseFace::Sans}, {L"Microsoft YaHei", ChineseFace::Sans},
        {L"黑体", ChineseFace::Sans},     {L"SimHei", ChineseFace::Sans},
    };
    for (const Named& f : kFaces) {
        if (face == f.name) {
            return f.kind;
        }
    }
    return ChineseFace::Other;
}

}  // namespace platform::common
