# End-to-end tests: the real program in a tmux terminal against the local
# mirror (tests/harness). Each area appends its own block below.
include(${CMAKE_CURRENT_SOURCE_DIR}/harness/harness.cmake)

# --- harness: foundation smoke tests ---
tansy_python_test(NAME e2e_foundation SCRIPT e2e_foundation.py)
# --- end harness ---

# --- ui: the screens on a real terminal, through tests/ui_driver ---
tansy_python_test(NAME e2e_ui SCRIPT e2e_ui.py TIMEOUT 300)
set_property(TEST e2e_ui APPEND PROPERTY ENVIRONMENT "UI_DRIVER=$<TARGET_FILE:ui_driver>")
# --- end ui ---

# --- run: the whole road through the program ---
tansy_python_test(NAME e2e_run SCRIPT e2e_run.py TIMEOUT 300)
# --- end run ---
