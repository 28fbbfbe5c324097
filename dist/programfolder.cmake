# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DARTWORK=<artwork folder> -DFOLDER=<program folder> -P programfolder.cmake
# Puts the default skin and the skins folder beside the program. An existing main.bmp is the
# skin the user chose last and stays.
if(NOT EXISTS ${ARTWORK}/main.bmp OR NOT IS_DIRECTORY ${ARTWORK}/skins)
    message(FATAL_ERROR "No artwork in ${ARTWORK}: main.bmp and skins/ are needed")
endif()
file(MAKE_DIRECTORY ${FOLDER})
if(NOT EXISTS ${FOLDER}/main.bmp)
    file(COPY ${ARTWORK}/main.bmp DESTINATION ${FOLDER})
endif()
file(COPY ${ARTWORK}/skins DESTINATION ${FOLDER} FILES_MATCHING PATTERN "*.bmp")
