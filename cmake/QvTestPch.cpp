// The precompiled GoogleTest header of the test executables is built with this unit.
