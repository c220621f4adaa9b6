#include "shell/lumotapp.h"

int main(int argc, char *argv[])
{
    CLumotApp app(argc, argv);
    return app.Run();
}
