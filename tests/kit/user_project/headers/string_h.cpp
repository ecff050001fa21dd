#include <string.h>

int CheckStringH()
{
    char text[16];
    strcpy(text, "word");
    strcat(text, "s");
    memset(text + 5, 0, 2);
    return strlen(text) == 5 && strcmp(text, "words") == 0 && strchr(text, 'r') == text + 2 ? 1 : 0;
}
