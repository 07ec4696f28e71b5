# The training run of a profile-guided build (cmake -P), in a fresh profile
# folder: the training answers written by the instrumented build's
# generator, then read by its instrumented program with both streams
# redirected, as a batch run reads them.
#   -DTRAINING_DIR=<the instrumented build> -DPROFILE_DIR=<profile folder> -DSTAMP=<file>
file(REMOVE_RECURSE ${PROFILE_DIR})
file(MAKE_DIRECTORY ${PROFILE_DIR})
execute_process(COMMAND ${TRAINING_DIR}/torvanel_training_answers
  OUTPUT_FILE ${TRAINING_DIR}/training_answers.txt RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "the training answers could not be written: ${written}")
endif()
execute_process(COMMAND ${TRAINING_DIR}/torvanel
  INPUT_FILE ${TRAINING_DIR}/training_answers.txt
  OUTPUT_FILE ${TRAINING_DIR}/training_run.txt RESULT_VARIABLE ran)
# The run must have gone through to the end, as the file answers it: its
# last line is END.
file(SIZE ${TRAINING_DIR}/training_run.txt shown_size)
set(tail_offset 0)
if(shown_size GREATER 8)
  math(EXPR tail_offset "${shown_size} - 8")
endif()
file(READ ${TRAINING_DIR}/training_run.txt shown_tail OFFSET ${tail_offset})
string(FIND "${shown_tail}" "END" end_found)
if(NOT ran EQUAL 0 OR end_found LESS 0)
  message(FATAL_ERROR "the training run did not end as its answers do (status ${ran})")
endif()
# Every file of the program that ran has its counts now; without them the
# build would quietly go unguided.
file(GLOB counts ${PROFILE_DIR}/*.gcda)
list(FILTER counts INCLUDE REGEX "torvanel_core\\.dir#dialogue#dialogue_driver\\.cc\\.gcda$")
if(NOT counts)
  message(FATAL_ERROR "the training run left no profile in ${PROFILE_DIR}")
endif()
file(TOUCH ${STAMP})
