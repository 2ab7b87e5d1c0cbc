# Writes the manual page of tolvessa-sim: its synopsis and its options come from the tool's
# own --help, so the two cannot tell different stories; the rest is the page's template.
#   cmake -DTOOL=path/tolvessa-sim -DTEMPLATE=tolvessa-sim.1.in -DOUTPUT=tolvessa-sim.1
#         -DPROJECT_VERSION=x.y.z -P SimPage.cmake
#
# What it reads in the help: the paragraph that starts "usage: ", and every option, a line
# that starts with two spaces and "-" (the option, two or more spaces, its description),
# continued by the more deeply indented lines under it.

execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "'${TOOL} --help' failed: ${status}")
endif()

# roff text: backslashes and hyphens escaped, no control character at a line's start.
function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An option's term, such as "--frames DIR" or "--help, -h": flags bold, values italic.
function(roff_term term out)
  string(REGEX MATCHALL "[^ ]+" words "${term}")
  set(result "")
  foreach(word IN LISTS words)
    set(tail "")
    if(word MATCHES "^(.*)(,)$")
      set(word "${CMAKE_MATCH_1}")
      set(tail ",")
    endif()
    if(word MATCHES "^(-[^=]*)=(.*)$")
      roff_text("${CMAKE_MATCH_1}" flag)
      roff_text("${CMAKE_MATCH_2}" value)
      set(piece "\\fB${flag}\\fR=\\fI${value}\\fR")
    elseif(word MATCHES "^-")
      roff_text("${word}" flag)
      set(piece "\\fB${flag}\\fR")
    else()
      roff_text("${word}" value)
      set(piece "\\fI${value}\\fR")
    endif()
    if(result)
      string(APPEND result " ")
    endif()
    string(APPEND result "${piece}${tail}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(synopsis "")
set(options "")
set(in_usage FALSE)
set(term "")
set(description "")
set(option_count 0)

# Lines one by one; list() would trip over the brackets of the usage.
string(APPEND help "\n")
while(NOT help STREQUAL "")
  string(FIND "${help}" "\n" end)
  string(SUBSTRING "${help}" 0 ${end} line)
  math(EXPR next "${end} + 1")
  string(SUBSTRING "${help}" ${next} -1 help)

  # An option ends at a line that is not indented more deeply than its own.
  if(term AND NOT line MATCHES "^   +[^ ]")
    roff_term("${term}" roff)
    roff_text("${description}" text)
    string(APPEND options ".TP\n${roff}\n${text}\n")
    math(EXPR option_count "${option_count} + 1")
    set(term "")
  endif()

  if(line MATCHES "^usage: *(.*)$")
    set(in_usage TRUE)
    set(synopsis "${CMAKE_MATCH_1}")
  elseif(in_usage AND line MATCHES "^ +(.*)$")
    string(APPEND synopsis " ${CMAKE_MATCH_1}")
  elseif(in_usage)
    set(in_usage FALSE)
  endif()

  if(line MATCHES "^  (-[^ ]*( [^ ]+)*)  +(.*)$")
    set(term "${CMAKE_MATCH_1}")
    set(description "${CMAKE_MATCH_3}")
  elseif(line MATCHES "^  (-[^ ]*( [^ ]+)*)$")
    set(term "${CMAKE_MATCH_1}")
    set(description "")
  elseif(term AND line MATCHES "^ +(.*)$")
    string(APPEND description " ${CMAKE_MATCH_1}")
  endif()
endwhile()

if(NOT synopsis MATCHES "^tolvessa-sim( (.*))?$")
  message(FATAL_ERROR "no 'usage: tolvessa-sim ...' line in the help of ${TOOL}")
endif()
roff_text("${CMAKE_MATCH_2}" rest)
set(SIM_SYNOPSIS ".B tolvessa\\-sim\n${rest}")
if(option_count EQUAL 0)
  message(FATAL_ERROR "no options found in the help of ${TOOL}")
endif()
string(REGEX REPLACE "\n$" "" SIM_OPTIONS "${options}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
