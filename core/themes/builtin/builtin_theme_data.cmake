# Writes builtin_theme_data.cpp into the build folder: the built-in theme
# sheets, the font face table with each face's WOFF2 bytes and the licence
# table, the files taken in with .incbin. A face, licence or sheet that is
# missing stops the configuration.

set(QUILLORY_BUILTIN_THEMES
  basic sticky jotter admiral bubble starship halftone comic terminal blueprint receipt
  snapshot chalkboard zine arcade legalpad newsprint frosted torn notepad glassy orbit)

set(QUILLORY_FONT_LICENSES
  anton antonio bangers caveat comic-neue fredoka inter jetbrains-mono kalam nunito
  permanent-marker press-start-2p source-serif-4 special-elite)

set(_range_cyrillic-ext "U+0460-052F,U+1C80-1C8A,U+20B4,U+2DE0-2DFF,U+A640-A69F,U+FE2E-FE2F;")
set(_range_cyrillic "U+0301,U+0400-045F,U+0490-0491,U+04B0-04B1,U+2116;")
set(_range_greek-ext "U+1F00-1FFF;")
set(_range_greek "U+0370-0377,U+037A-037F,U+0384-038A,U+038C,U+038E-03A1,U+03A3-03FF;")
set(_range_vietnamese "U+0102-0103,U+0110-0111,U+0128-0129,U+0168-0169,U+01A0-01A1,U+01AF-01B0,U+0300-0301,U+0303-0304,U+0308-0309,U+0323,U+0329,U+1EA0-1EF9,U+20AB;")
set(_range_latin-ext "U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF;")
set(_range_latin "U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD;")

# Faces in table order: "family|slug|subset|weight|ranges".
set(_faces "")
macro(_weights_by_subset family slug ranges weights subsets)
  foreach(w IN ITEMS ${weights})
    foreach(s IN ITEMS ${subsets})
      list(APPEND _faces "${family}|${slug}|${s}|${w}|${ranges}")
    endforeach()
  endforeach()
endmacro()
macro(_subsets_by_weight family slug subsets weights)
  foreach(s IN ITEMS ${subsets})
    foreach(w IN ITEMS ${weights})
      list(APPEND _faces "${family}|${slug}|${s}|${w}|no")
    endforeach()
  endforeach()
endmacro()
_weights_by_subset("Inter" inter yes "400;500;600;700" "cyrillic-ext;cyrillic;greek-ext;greek;vietnamese;latin-ext;latin")
_weights_by_subset("JetBrains Mono" jetbrains-mono yes "400;600" "cyrillic-ext;cyrillic;greek;vietnamese;latin-ext;latin")
_subsets_by_weight("Kalam" kalam "latin;latin-ext" "400;700")
_subsets_by_weight("Permanent Marker" permanent-marker "latin" "400")
_subsets_by_weight("Antonio" antonio "latin;latin-ext" "400;700")
_subsets_by_weight("Anton" anton "latin;latin-ext" "400")
_subsets_by_weight("Bangers" bangers "latin;latin-ext" "400")
_subsets_by_weight("Comic Neue" comic-neue "latin" "400;700")
_subsets_by_weight("Nunito" nunito "latin;latin-ext" "400;600;700;800")
_subsets_by_weight("Caveat" caveat "latin;latin-ext" "400;700")
_subsets_by_weight("Special Elite" special-elite "latin;latin-ext" "400")
_subsets_by_weight("Press Start 2P" press-start-2p "latin;latin-ext" "400")
_subsets_by_weight("Source Serif 4" source-serif-4 "latin;latin-ext" "400;700")
_subsets_by_weight("Inter" inter "latin;latin-ext" "300")
_subsets_by_weight("Fredoka" fredoka "latin;latin-ext" "600")

function(quillory_builtin_theme_data target web)
  set(fonts ${web}/node_modules/@fontsource)
  set(asm "")
  set(rows "")
  set(depends "")
  set(n 0)
  # One embedded file: a global, hidden label at its first byte and one at its end.
  macro(_embed path label)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "A built-in theme file is missing: ${path} (run scripts/install-deps for the page's font packages)")
    endif()
    string(APPEND asm "__asm__(\".section .rodata\\n.balign 16\\n.global ${label}\\n.hidden ${label}\\n${label}:\\n.incbin \\\"${path}\\\"\\n.global ${label}_end\\n.hidden ${label}_end\\n${label}_end:\\n.previous\\n\");\nextern \"C\" const char ${label}[];\nextern \"C\" const char ${label}_end[];\n")
    list(APPEND depends "${path}")
  endmacro()

  set(sheets "")
  foreach(id IN LISTS QUILLORY_BUILTIN_THEMES)
    string(MAKE_C_IDENTIFIER "quillory_theme_sheet_${id}" label)
    _embed("${web}/src/styles/themes/${id}.css" ${label})
    string(APPEND sheets "    {\"${id}\", std::string_view(${label}, static_cast<std::size_t>(${label}_end - ${label}))},\n")
  endforeach()

  set(faces "")
  foreach(face IN LISTS _faces)
    string(REPLACE "|" ";" parts "${face}")
    list(GET parts 0 family)
    list(GET parts 1 slug)
    list(GET parts 2 subset)
    list(GET parts 3 weight)
    list(GET parts 4 ranges)
    set(file "${slug}-${subset}-${weight}-normal.woff2")
    set(descriptors "font-style: normal; font-display: swap; font-weight: ${weight};")
    if(ranges STREQUAL "yes")
      string(APPEND descriptors " unicode-range: ${_range_${subset}}")
    endif()
    string(MAKE_C_IDENTIFIER "quillory_font_face_${n}" label)
    math(EXPR n "${n} + 1")
    _embed("${fonts}/${slug}/files/${file}" ${label})
    string(APPEND faces "    {\"${family}\", \"${slug}\", \"${file}\", \"${descriptors}\", std::string_view(${label}, static_cast<std::size_t>(${label}_end - ${label}))},\n")
  endforeach()

  set(licenses "")
  foreach(slug IN LISTS QUILLORY_FONT_LICENSES)
    string(MAKE_C_IDENTIFIER "quillory_font_license_${slug}" label)
    _embed("${fonts}/${slug}/LICENSE" ${label})
    string(APPEND licenses "    {\"${slug}\", std::string_view(${label}, static_cast<std::size_t>(${label}_end - ${label}))},\n")
  endforeach()

  set(out ${CMAKE_CURRENT_BINARY_DIR}/builtin_theme_data.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "// Generated from core/themes/builtin/builtin_theme_data.cmake; the files are embedded whole.
#include \"core/themes/builtin/builtin_theme_data.h\"

#include <array>

${asm}
namespace quillory {
namespace {

const std::array<BuiltinThemeSheet, ${QUILLORY_BUILTIN_THEMES_COUNT}> kSheets = {{
${sheets}}};

const std::array<BuiltinFontFace, ${n}> kFaces = {{
${faces}}};

const std::array<BuiltinFontLicense, ${QUILLORY_FONT_LICENSES_COUNT}> kLicenses = {{
${licenses}}};

}  // namespace

std::span<const BuiltinThemeSheet> builtin_theme_sheets() { return kSheets; }
std::span<const BuiltinFontFace> builtin_font_faces() { return kFaces; }
std::span<const BuiltinFontLicense> builtin_font_licenses() { return kLicenses; }

}  // namespace quillory
")
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${depends}" GENERATED TRUE)
endfunction()

list(LENGTH QUILLORY_BUILTIN_THEMES QUILLORY_BUILTIN_THEMES_COUNT)
list(LENGTH QUILLORY_FONT_LICENSES QUILLORY_FONT_LICENSES_COUNT)
