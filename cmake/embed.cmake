# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=Symbol -P embed.cmake: the bytes as a C++ array.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" n)
math(EXPR size "${n} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" body "${body}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}\n#include <cstdint>\nnamespace qelmar {\nextern const uint8_t ${NAME}[];\nextern const uint32_t ${NAME}Size;\nconst uint8_t ${NAME}[] = {\n${body}\n};\nconst uint32_t ${NAME}Size = ${size};\n}\n")
