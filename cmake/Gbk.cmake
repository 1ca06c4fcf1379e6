# Narrow string literals of the programs' own code are GBK texts, the code
# page of every caption and message; the sources themselves stay UTF-8.
# GB18030 is GBK for every character GBK has, and also takes the few
# characters outside it that standard headers spell in their literals.
function(quorvel_gbk_literals target)
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GB18030)
endfunction()
