# The training run of a profile-guided build (cmake -P), in a fresh profile
# folder: the training answers written by the instrumented build's
# generator, then read by its instrumented program with both streams
# redirected, as a batch run reads them; then the training card rated by
# the instrumented torvanel-card on one thread (with threads, the counts
# would race and differ from build to build), when the build has it.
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
if(EXISTS ${TRAINING_DIR}/torvanel-card)
  execute_process(COMMAND ${TRAINING_DIR}/torvanel_training_answers --card
    OUTPUT_FILE ${TRAINING_DIR}/training_card.csv RESULT_VARIABLE written)
  if(NOT written EQUAL 0)
    message(FATAL_ERROR "the training card could not be written: ${written}")
  endif()
  # Status 1: the card's mistyped fields are refused, the rest rated.
  execute_process(COMMAND ${TRAINING_DIR}/torvanel-card --jobs=1 ${TRAINING_DIR}/training_card.csv
    OUTPUT_FILE ${TRAINING_DIR}/training_card_figures.csv ERROR_FILE ${TRAINING_DIR}/training_card_reports.txt
    RESULT_VARIABLE rated)
  if(NOT rated EQUAL 1)
    message(FATAL_ERROR "the training card was not rated as its rows are (status ${rated})")
  endif()
  set(card_counts_needed "torvanel_card_core\\.dir#card#row_reader")
endif()
# Every file of the programs that ran has its counts now; without them the
# build would quietly go unguided.
file(GLOB counts ${PROFILE_DIR}/*.gcda)
foreach(needed "torvanel_core\\.dir#dialogue#dialogue_driver" ${card_counts_needed})
  set(found ${counts})
  list(FILTER found INCLUDE REGEX "${needed}\\.cc\\.gcda$")
  if(NOT found)
    message(FATAL_ERROR "the training run left no profile of ${needed} in ${PROFILE_DIR}")
  endif()
endforeach()
file(TOUCH ${STAMP})
