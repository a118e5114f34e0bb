# Turns the board's page into a C++ string constant at build time:
#   cmake -DINPUT=board.html -DOUTPUT=board_page.cpp -P embed_page.cmake
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}"
    "// Made from tools/tallyboard/page/board.html at build time; edit that file instead.\n"
    "#include \"tools/tallyboard/board_page.h\"\n\n"
    "namespace tally {\nnamespace {\nconstexpr char kPage[] = {${bytes} '\\0'};\n}  // namespace\n\n"
    "std::string_view BoardPage() {\n    return std::string_view(kPage, ${byteCount});\n}\n\n"
    "}  // namespace tally\n")
